/* minimal_window WIDTH HEIGHT [software]: the least an SDL program does to
 * show a picture: a window, a renderer, one black frame, then it waits for
 * a key, a close request or SIGINT/SIGTERM.
 *
 * The yardstick of window_startup. With "software" it takes the renderer
 * hysgraf prefers (the software renderer on the window system's own
 * framebuffer); without, SDL's default renderer, as most programs do. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: minimal_window WIDTH HEIGHT [software]\n");
        return 2;
    }
    const int software = argc > 3 && strcmp(argv[3], "software") == 0;
    if (software)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "minimal_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("minimal_window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
        atoi(argv[1]), atoi(argv[2]), 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, software ? SDL_RENDERER_SOFTWARE : 0) : NULL;
    if (renderer == NULL) {
        fprintf(stderr, "minimal_window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);

    /* Polled rather than SDL_WaitEvent: on X11, SDL 2.26 can send a wake-up
     * to the window as it is destroyed after such a wait, and the X error
     * that follows ends the program with status 1. */
    for (;;) {
        SDL_Event event;
        if (SDL_PollEvent(&event) == 0) {
            SDL_Delay(10);
            continue;
        }
        if (event.type == SDL_QUIT || event.type == SDL_KEYDOWN)
            break;
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
