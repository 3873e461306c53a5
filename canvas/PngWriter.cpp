// PNG images of the canvas: a 640x480 palette image of bit depth 4 whose
// palette is exactly the 16 entries of the canvas palette.
//
// The file is the one that libpng writes with zlib 1.2.13 for this image
// with row filter None and zlib's run-length strategy at memory level 5,
// byte for byte: IHDR, PLTE, the zlib stream in IDAT chunks of 8192 bytes,
// IEND. It is made here because that compressor does little work that this
// image needs, and a batch run spent a fifth of its time in it: zlib copies
// every byte into its window, keeps hash tables that the strategy never
// reads and slides them, and sums the Adler-32 byte by byte. This encoder
// makes the same choices from the same data: the same matches, the same
// block boundaries, the same Huffman trees (zlib's construction, ties and
// all) and the same choice of stored, fixed or dynamic block; only the work
// around them is less. tests/canvas_png_test.cpp holds it to libpng and
// zlib on diagrams and on images made to reach every kind of block.
//
// Compression: zlib's run-length strategy. The diagram is mostly long runs
// of one colour, which is what the strategy looks for and all it looks
// for; row filters only break the runs of a palette image up. The memory
// level 5 fixes the blocks at 2047 symbols. Against zlib's default level 6
// the files are 10 to 90 % larger (3.4 to 5.4 kB for the examples, 14.4 kB
// for 500 samples, against 1.9 to 3.3 kB and 13.2 kB).

#include "canvas/PngWriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "canvas/Canvas.h"
#include "common/FatalError.h"

namespace hysgraf {

namespace {

constexpr Location outOfMemorySite{0x5700, 0x0001};

constexpr std::size_t packedRowBytes = canvasWidth / 2;
constexpr std::size_t filteredRowBytes = packedRowBytes + 1; // the filter byte, then the pixels
constexpr std::size_t idatChunkBytes = 8192;                 // libpng's compression buffer

// ---------------------------------------------------------------------------
// Check sums: CRC-32 of the chunks, Adler-32 of the zlib stream.

constexpr std::array<std::uint32_t, 256> crcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

std::uint32_t crc32(std::span<const unsigned char> bytes, std::uint32_t crc = 0)
{
    crc = ~crc;
    for (const unsigned char b : bytes)
        crc = crcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Adler-32, taken a literal or a whole run of one byte at a time. Literals
// are summed without reduction for as long as the sums cannot overflow
// (zlib's NMAX bound), runs in closed form.
class Adler32 {
public:
    void add(std::uint8_t byte)
    {
        low_ += byte;
        high_ += low_;
        if (++unreduced_ == maxUnreduced)
            reduce();
    }
    // `count` more copies of `byte`: low grows by count * byte, and high by
    // count * low plus byte * (1 + 2 + ... + count).
    void addRun(std::uint8_t byte, std::uint32_t count)
    {
        reduce();
        const std::uint64_t b = byte;
        high_ = static_cast<std::uint32_t>((high_ + std::uint64_t{count} * low_ + b * count * (count + 1) / 2) % modulus);
        low_ = static_cast<std::uint32_t>((low_ + b * count) % modulus);
    }
    std::uint32_t value()
    {
        reduce();
        return high_ << 16 | low_;
    }

private:
    void reduce()
    {
        low_ %= modulus;
        high_ %= modulus;
        unreduced_ = 0;
    }

    static constexpr std::uint32_t modulus = 65521;
    static constexpr int maxUnreduced = 5552;
    std::uint32_t low_ = 1;
    std::uint32_t high_ = 0;
    int unreduced_ = 0;
};

// ---------------------------------------------------------------------------
// Deflate: the code tables of the format and zlib's tree construction.

constexpr int literalCodes = 286; // 256 literals, the end of block, 29 lengths
constexpr int distanceCodes = 30;
constexpr int bitLengthCodes = 19;
constexpr int heapSize = 2 * literalCodes + 1;
constexpr int maxBits = 15;
constexpr int maxBitLengthBits = 7;
constexpr int endOfBlock = 256;
constexpr int minMatch = 3;
constexpr int maxMatch = 258;
// zlib's symbol buffer at memory level 5 holds 2048 entries and a block is
// flushed when 2047 are used.
constexpr int blockSymbols = (1 << (5 + 6)) - 1;
constexpr int repeatPrevious = 16; // the bit length codes 16, 17 and 18
constexpr int repeatZeros3To10 = 17;
constexpr int repeatZeros11To138 = 18;

constexpr std::array<std::uint8_t, 29> extraLengthBits
    = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, distanceCodes> extraDistanceBits
    = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, bitLengthCodes> extraBitLengthBits
    = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
constexpr std::array<std::uint8_t, bitLengthCodes> bitLengthOrder
    = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Length code (0..28) of each match length less 3, and the first length of each.
struct LengthTables {
    std::array<std::uint8_t, 256> code{};
    std::array<std::uint16_t, 29> base{};
};
constexpr LengthTables lengthTables = [] {
    LengthTables tables;
    int length = 0;
    for (int code = 0; code < 28; ++code) {
        tables.base[code] = static_cast<std::uint16_t>(length);
        for (int n = 0; n < (1 << extraLengthBits[code]); ++n)
            tables.code[length++] = static_cast<std::uint8_t>(code);
    }
    // Length 258 could be code 284 with all extra bits set; code 285 is shorter.
    tables.code[255] = 28;
    tables.base[28] = 255;
    return tables;
}();

constexpr std::uint16_t reverseBits(unsigned code, int length)
{
    unsigned result = 0;
    for (int i = 0; i < length; ++i, code >>= 1)
        result = result << 1 | (code & 1);
    return static_cast<std::uint16_t>(result);
}

// Canonical codes from code lengths, the first code of each length counted
// from the number of codes of the lengths below it.
template<std::size_t N>
constexpr void assignCodes(std::array<std::uint16_t, N>& codes, const std::array<std::uint16_t, N>& lengths, int maxCode,
    const std::array<std::uint16_t, maxBits + 1>& lengthCount)
{
    std::array<std::uint16_t, maxBits + 1> next{};
    unsigned code = 0;
    for (int bits = 1; bits <= maxBits; ++bits) {
        code = (code + lengthCount[bits - 1]) << 1;
        next[bits] = static_cast<std::uint16_t>(code);
    }
    for (int n = 0; n <= maxCode; ++n) {
        const int length = lengths[n];
        if (length != 0)
            codes[n] = reverseBits(next[length]++, length);
    }
}

// The fixed codes of the format. The literal table runs to 288 entries, two
// more than there are codes, so that the canonical construction comes out
// as the format defines it.
struct FixedCodes {
    std::array<std::uint16_t, 288> literalCode{};
    std::array<std::uint16_t, 288> literalLength{};
    std::array<std::uint16_t, distanceCodes> distanceCode{};
    std::array<std::uint16_t, distanceCodes> distanceLength{};
};
constexpr FixedCodes fixedCodes = [] {
    FixedCodes fixed;
    std::array<std::uint16_t, maxBits + 1> count{};
    for (int n = 0; n < 288; ++n) {
        const int length = n <= 143 ? 8 : n <= 255 ? 9 : n <= 279 ? 7 : 8;
        fixed.literalLength[n] = static_cast<std::uint16_t>(length);
        ++count[length];
    }
    assignCodes(fixed.literalCode, fixed.literalLength, 287, count);
    for (int n = 0; n < distanceCodes; ++n) {
        fixed.distanceLength[n] = 5;
        fixed.distanceCode[n] = reverseBits(static_cast<unsigned>(n), 5);
    }
    return fixed;
}();

// The bits of the stream, least significant first, into bytes. The caller
// makes room for every byte beforehand.
class BitWriter {
public:
    explicit BitWriter(unsigned char* out)
        : out_(out)
    {
    }
    void put(unsigned value, int count)
    {
        buffer_ |= std::uint64_t{value} << filled_;
        filled_ += count;
        if (filled_ >= 32) {
            const auto word = static_cast<std::uint32_t>(buffer_);
            for (int i = 0; i < 4; ++i)
                out_[i] = static_cast<unsigned char>(word >> (8 * i));
            out_ += 4;
            buffer_ >>= 32;
            filled_ -= 32;
        }
    }
    // Pads the last byte with zeros.
    void alignToByte()
    {
        for (; filled_ > 0; filled_ -= 8) {
            *out_++ = static_cast<unsigned char>(buffer_);
            buffer_ >>= 8;
        }
        buffer_ = 0;
        filled_ = 0;
    }
    void putByte(unsigned char byte) { *out_++ = byte; }
    unsigned char* end() const { return out_; }

private:
    unsigned char* out_;
    std::uint64_t buffer_ = 0;
    int filled_ = 0;
};

// One Huffman tree as zlib builds it: frequencies in, code lengths and codes
// out. Nodes from `elements` on are the inner nodes.
struct Tree {
    std::array<std::uint16_t, heapSize> frequency{};
    std::array<std::uint16_t, heapSize> length{};
    std::array<std::uint16_t, heapSize> parent{};
    std::array<std::uint16_t, heapSize> code{};
    int maxCode = 0;
};

struct TreeKind {
    const std::uint16_t* fixedLengths; // for the size of a fixed block; none for the bit length tree
    const std::uint8_t* extraBits;
    int extraBase;
    int elements;
    int maxLength;
};

constexpr TreeKind literalKind{fixedCodes.literalLength.data(), extraLengthBits.data(), endOfBlock + 1, literalCodes, maxBits};
constexpr TreeKind distanceKind{fixedCodes.distanceLength.data(), extraDistanceBits.data(), 0, distanceCodes, maxBits};
constexpr TreeKind bitLengthKind{nullptr, extraBitLengthBits.data(), 0, bitLengthCodes, maxBitLengthBits};

// zlib's deflate with the run-length strategy, fed the stream one literal
// or one run (a match at distance 1) at a time.
class Deflater {
public:
    explicit Deflater(unsigned char* out)
        : out_(out)
    {
        startBlock();
    }

    void literal(std::uint8_t byte)
    {
        symbols_[symbolCount_++] = byte;
        lastByte_ = byte;
        ++literals_.frequency[byte];
        position_ += 1;
        if (symbolCount_ == blockSymbols)
            flushBlock(false);
    }

    // `length` copies of the byte before, which is `byte`.
    void match(int length, std::uint8_t byte)
    {
        const int lengthCode = lengthTables.code[length - minMatch];
        lastByte_ = byte;
        symbols_[symbolCount_++] = static_cast<std::uint16_t>(256 + length - minMatch);
        ++literals_.frequency[lengthCode + endOfBlock + 1];
        ++distances_.frequency[0];
        position_ += static_cast<std::uint32_t>(length);
        if (symbolCount_ == blockSymbols)
            flushBlock(false);
    }

    // The end of the stream; returns the end of its bytes.
    unsigned char* finish()
    {
        flushBlock(true);
        return out_.end();
    }

private:
    void startBlock()
    {
        std::fill_n(literals_.frequency.begin(), literalCodes, std::uint16_t{0});
        std::fill_n(distances_.frequency.begin(), distanceCodes, std::uint16_t{0});
        std::fill_n(bitLengths_.frequency.begin(), bitLengthCodes, std::uint16_t{0});
        literals_.frequency[endOfBlock] = 1;
        optimalLength_ = 0;
        fixedLength_ = 0;
        symbolCount_ = 0;
        blockStart_ = position_;
        byteBeforeBlock_ = lastByte_;
    }

    // zlib's smaller(): the frequency, then the depth, decides.
    bool smaller(const Tree& tree, int n, int m) const
    {
        return tree.frequency[n] < tree.frequency[m] || (tree.frequency[n] == tree.frequency[m] && depth_[n] <= depth_[m]);
    }

    void downHeap(const Tree& tree, int k)
    {
        const int v = heap_[k];
        int j = k << 1;
        while (j <= heapLength_) {
            if (j < heapLength_ && smaller(tree, heap_[j + 1], heap_[j]))
                ++j;
            if (smaller(tree, v, heap_[j]))
                break;
            heap_[k] = heap_[j];
            k = j;
            j <<= 1;
        }
        heap_[k] = v;
    }

    void buildTree(Tree& tree, const TreeKind& kind)
    {
        heapLength_ = 0;
        heapMax_ = heapSize;
        int maxCode = -1;
        for (int n = 0; n < kind.elements; ++n) {
            if (tree.frequency[n] != 0) {
                heap_[++heapLength_] = maxCode = n;
                depth_[n] = 0;
            } else {
                tree.length[n] = 0;
            }
        }
        // The format needs at least two codes: zlib makes up codes of
        // frequency 1, which cost nothing since they are never sent.
        while (heapLength_ < 2) {
            const int node = heap_[++heapLength_] = maxCode < 2 ? ++maxCode : 0;
            tree.frequency[node] = 1;
            depth_[node] = 0;
            --optimalLength_;
            if (kind.fixedLengths != nullptr)
                fixedLength_ -= kind.fixedLengths[node];
        }
        tree.maxCode = maxCode;
        for (int n = heapLength_ / 2; n >= 1; --n)
            downHeap(tree, n);

        int node = kind.elements;
        do {
            const int n = heap_[1];
            heap_[1] = heap_[heapLength_--];
            downHeap(tree, 1);
            const int m = heap_[1];
            heap_[--heapMax_] = n;
            heap_[--heapMax_] = m;
            tree.frequency[node] = static_cast<std::uint16_t>(tree.frequency[n] + tree.frequency[m]);
            depth_[node] = static_cast<std::uint8_t>(std::max(depth_[n], depth_[m]) + 1);
            tree.parent[n] = tree.parent[m] = static_cast<std::uint16_t>(node);
            heap_[1] = node++;
            downHeap(tree, 1);
        } while (heapLength_ >= 2);
        heap_[--heapMax_] = heap_[1];

        assignLengths(tree, kind);
        assignCodes(tree.code, tree.length, maxCode, lengthCount_);
    }

    // zlib's gen_bitlen: the depth of each leaf, cut to the longest code
    // allowed, and the block's size under the tree and under the fixed codes.
    void assignLengths(Tree& tree, const TreeKind& kind)
    {
        lengthCount_.fill(0);
        tree.length[heap_[heapMax_]] = 0;
        int overflow = 0;
        int h = heapMax_ + 1;
        for (; h < heapSize; ++h) {
            const int n = heap_[h];
            int bits = tree.length[tree.parent[n]] + 1;
            if (bits > kind.maxLength) {
                bits = kind.maxLength;
                ++overflow;
            }
            tree.length[n] = static_cast<std::uint16_t>(bits);
            if (n > tree.maxCode)
                continue;
            ++lengthCount_[bits];
            const int extra = n >= kind.extraBase ? kind.extraBits[n - kind.extraBase] : 0;
            const std::uint64_t f = tree.frequency[n];
            optimalLength_ += f * static_cast<unsigned>(bits + extra);
            if (kind.fixedLengths != nullptr)
                fixedLength_ += f * static_cast<unsigned>(kind.fixedLengths[n] + extra);
        }
        if (overflow == 0)
            return;
        do {
            int bits = kind.maxLength - 1;
            while (lengthCount_[bits] == 0)
                --bits;
            --lengthCount_[bits];
            lengthCount_[bits + 1] += 2;
            --lengthCount_[kind.maxLength];
            overflow -= 2;
        } while (overflow > 0);
        for (int bits = kind.maxLength; bits != 0; --bits) {
            int n = lengthCount_[bits];
            while (n != 0) {
                const int m = heap_[--h];
                if (m > tree.maxCode)
                    continue;
                if (tree.length[m] != bits) {
                    optimalLength_ += (static_cast<std::uint64_t>(bits) - tree.length[m]) * tree.frequency[m];
                    tree.length[m] = static_cast<std::uint16_t>(bits);
                }
                --n;
            }
        }
    }

    // zlib's scan_tree and send_tree: the code lengths of a tree, run-length
    // coded with the bit length codes; `send` false counts, true writes.
    template<bool send>
    void walkLengths(Tree& tree, int maxCode)
    {
        int previous = -1;
        int next = tree.length[0];
        int count = 0;
        int maxCount = 7;
        int minCount = 4;
        if (next == 0) {
            maxCount = 138;
            minCount = 3;
        }
        if (!send)
            tree.length[maxCode + 1] = 0xFFFF; // a guard
        for (int n = 0; n <= maxCode; ++n) {
            const int current = next;
            next = tree.length[n + 1];
            if (++count < maxCount && current == next)
                continue;
            if (count < minCount) {
                if constexpr (send) {
                    do
                        putBitLengthCode(current);
                    while (--count != 0);
                } else {
                    bitLengths_.frequency[current] = static_cast<std::uint16_t>(bitLengths_.frequency[current] + count);
                }
            } else if (current != 0) {
                if constexpr (send) {
                    if (current != previous) {
                        putBitLengthCode(current);
                        --count;
                    }
                    putBitLengthCode(repeatPrevious);
                    out_.put(static_cast<unsigned>(count - 3), 2);
                } else {
                    if (current != previous)
                        ++bitLengths_.frequency[current];
                    ++bitLengths_.frequency[repeatPrevious];
                }
            } else if (count <= 10) {
                if constexpr (send) {
                    putBitLengthCode(repeatZeros3To10);
                    out_.put(static_cast<unsigned>(count - 3), 3);
                } else {
                    ++bitLengths_.frequency[repeatZeros3To10];
                }
            } else {
                if constexpr (send) {
                    putBitLengthCode(repeatZeros11To138);
                    out_.put(static_cast<unsigned>(count - 11), 7);
                } else {
                    ++bitLengths_.frequency[repeatZeros11To138];
                }
            }
            count = 0;
            previous = current;
            if (next == 0) {
                maxCount = 138;
                minCount = 3;
            } else if (current == next) {
                maxCount = 6;
                minCount = 3;
            } else {
                maxCount = 7;
                minCount = 4;
            }
        }
    }

    void putBitLengthCode(int code) { out_.put(bitLengths_.code[code], bitLengths_.length[code]); }

    // The highest bit length code sent, at least 3.
    int buildBitLengthTree()
    {
        walkLengths<false>(literals_, literals_.maxCode);
        walkLengths<false>(distances_, distances_.maxCode);
        buildTree(bitLengths_, bitLengthKind);
        int maxIndex = bitLengthCodes - 1;
        for (; maxIndex >= 3; --maxIndex) {
            if (bitLengths_.length[bitLengthOrder[maxIndex]] != 0)
                break;
        }
        optimalLength_ += 3 * (static_cast<std::uint64_t>(maxIndex) + 1) + 5 + 5 + 4;
        return maxIndex;
    }

    template<std::size_t L, std::size_t D>
    void putSymbols(const std::array<std::uint16_t, L>& literalCode, const std::array<std::uint16_t, L>& literalLength,
        const std::array<std::uint16_t, D>& distanceCode, const std::array<std::uint16_t, D>& distanceLength)
    {
        for (int i = 0; i < symbolCount_; ++i) {
            const unsigned symbol = symbols_[i];
            if (symbol < 256) {
                out_.put(literalCode[symbol], literalLength[symbol]);
                continue;
            }
            const unsigned length = symbol - 256;
            const int code = lengthTables.code[length];
            out_.put(literalCode[code + endOfBlock + 1], literalLength[code + endOfBlock + 1]);
            if (extraLengthBits[code] != 0)
                out_.put(length - lengthTables.base[code], extraLengthBits[code]);
            out_.put(distanceCode[0], distanceLength[0]); // distance 1: code 0, no extra bits
        }
        out_.put(literalCode[endOfBlock], literalLength[endOfBlock]);
    }

    // A stored block holds the bytes themselves, rebuilt from the symbols.
    // zlib takes one only where it is no longer than the block would be
    // coded, which keeps it under 4.6 kB (2047 symbols of at most 18 bits
    // under the fixed codes), well within the window that zlib takes it
    // from: so the window never rules one out.
    void putStoredBlock(std::uint32_t storedLength, bool last)
    {
        out_.put(last ? 1u : 0u, 3);
        out_.alignToByte();
        out_.putByte(static_cast<unsigned char>(storedLength));
        out_.putByte(static_cast<unsigned char>(storedLength >> 8));
        out_.putByte(static_cast<unsigned char>(~storedLength));
        out_.putByte(static_cast<unsigned char>(~storedLength >> 8));
        std::uint8_t previous = byteBeforeBlock_;
        for (int i = 0; i < symbolCount_; ++i) {
            const unsigned symbol = symbols_[i];
            if (symbol < 256) {
                previous = static_cast<std::uint8_t>(symbol);
                out_.putByte(previous);
            } else {
                for (unsigned k = 0; k < symbol - 256 + minMatch; ++k)
                    out_.putByte(previous);
            }
        }
    }

    // zlib's _tr_flush_block at a level above 0.
    void flushBlock(bool last)
    {
        buildTree(literals_, literalKind);
        buildTree(distances_, distanceKind);
        const int maxBitLengthIndex = buildBitLengthTree();
        std::uint64_t optimalBytes = (optimalLength_ + 3 + 7) >> 3;
        const std::uint64_t fixedBytes = (fixedLength_ + 3 + 7) >> 3;
        if (fixedBytes <= optimalBytes)
            optimalBytes = fixedBytes;
        const std::uint32_t storedLength = position_ - blockStart_;
        if (storedLength + 4 <= optimalBytes) {
            putStoredBlock(storedLength, last);
        } else if (fixedBytes == optimalBytes) {
            out_.put((1u << 1) + (last ? 1u : 0u), 3);
            putSymbols(fixedCodes.literalCode, fixedCodes.literalLength, fixedCodes.distanceCode, fixedCodes.distanceLength);
        } else {
            out_.put((2u << 1) + (last ? 1u : 0u), 3);
            const int literalCount = literals_.maxCode + 1;
            const int distanceCount = distances_.maxCode + 1;
            const int bitLengthCount = maxBitLengthIndex + 1;
            out_.put(static_cast<unsigned>(literalCount - 257), 5);
            out_.put(static_cast<unsigned>(distanceCount - 1), 5);
            out_.put(static_cast<unsigned>(bitLengthCount - 4), 4);
            for (int rank = 0; rank < bitLengthCount; ++rank)
                out_.put(bitLengths_.length[bitLengthOrder[rank]], 3);
            walkLengths<true>(literals_, literalCount - 1);
            walkLengths<true>(distances_, distanceCount - 1);
            putSymbols(literals_.code, literals_.length, distances_.code, distances_.length);
        }
        startBlock();
        if (last)
            out_.alignToByte();
    }

    BitWriter out_;
    Tree literals_;
    Tree distances_;
    Tree bitLengths_;
    std::array<int, heapSize + 1> heap_{};
    std::array<std::uint8_t, heapSize> depth_{};
    std::array<std::uint16_t, maxBits + 1> lengthCount_{};
    int heapLength_ = 0;
    int heapMax_ = 0;
    std::uint64_t optimalLength_ = 0; // bits, wrapping as zlib's unsigned sums do
    std::uint64_t fixedLength_ = 0;
    // A literal byte, or 256 + a match length less 3.
    std::array<std::uint16_t, blockSymbols> symbols_{};
    int symbolCount_ = 0;
    std::uint32_t position_ = 0;
    std::uint32_t blockStart_ = 0;
    std::uint8_t lastByte_ = 0;        // the last byte of the stream so far
    std::uint8_t byteBeforeBlock_ = 0; // what a stored block's first match repeats
};

// Two pixels a byte, the left one in the high nibble, after the filter byte 0.
void filteredRow(const std::uint8_t* pixels, std::uint8_t* row)
{
    row[0] = 0;
    for (std::size_t i = 0; i < packedRowBytes; ++i)
        row[i + 1] = static_cast<std::uint8_t>((pixels[2 * i] & 0x0F) << 4 | (pixels[2 * i + 1] & 0x0F));
}

// How many bytes from `at` equal `value`, up to `limit`.
std::size_t runLength(const std::uint8_t* at, const std::uint8_t* limit, std::uint8_t value)
{
    const std::uint8_t* p = at;
    const std::uint64_t pattern = 0x0101010101010101ull * value;
    while (limit - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        const std::uint64_t differing = word ^ pattern;
        if (differing != 0)
            return static_cast<std::size_t>(p - at) + static_cast<std::size_t>(__builtin_ctzll(differing) / 8);
        p += 8;
    }
    while (p < limit && *p == value)
        ++p;
    return static_cast<std::size_t>(p - at);
}

// The zlib stream of the filtered image: header, deflate blocks, Adler-32.
//
// zlib's run-length strategy takes, at every byte after the first, the run
// of bytes equal to the one before it, up to 258 and to the end of the
// data; a run of 3 or more is a match at distance 1, anything shorter a
// literal. zlib only ever looks 258 bytes ahead, less than a row, so two
// rows at a time are enough here: the row being parsed and the next one.
//
// The stream is written into `out`, which has room for the largest it can
// be (streamCapacity); returns its end.
unsigned char* compressImage(const std::uint8_t* pixels, unsigned char* out)
{
    *out++ = 0x78; // deflate, a 32 kB window
    *out++ = 0x01; // the fastest level, no dictionary; 0x7801 is a multiple of 31
    Deflater deflater(out);
    Adler32 adler;

    // lines[0] is the byte before the current row, which starts at lines[1];
    // the next row follows it.
    std::array<std::uint8_t, 1 + 2 * filteredRowBytes> lines{};
    filteredRow(pixels, lines.data() + 1);
    filteredRow(pixels + canvasWidth, lines.data() + 1 + filteredRowBytes);
    std::size_t at = 1;
    bool first = true;
    for (int row = 0; row < canvasHeight; ++row) {
        const std::uint8_t* const rowEnd = lines.data() + 1 + filteredRowBytes;
        const std::uint8_t* const limit = row + 1 < canvasHeight ? rowEnd + filteredRowBytes : rowEnd;
        const std::uint8_t* p = lines.data() + at;
        while (p < rowEnd) {
            const std::uint8_t previous = p[-1];
            std::size_t run = 0;
            if (p[0] == previous && !first && limit - p >= minMatch)
                run = runLength(p, std::min(p + maxMatch, limit), previous);
            first = false;
            if (run >= static_cast<std::size_t>(minMatch)) {
                deflater.match(static_cast<int>(run), previous);
                adler.addRun(previous, static_cast<std::uint32_t>(run));
                p += run;
            } else {
                deflater.literal(*p);
                adler.add(*p);
                ++p;
            }
        }
        at = static_cast<std::size_t>(p - rowEnd) + 1;
        if (row + 1 < canvasHeight) {
            std::memmove(lines.data(), lines.data() + filteredRowBytes, 1 + filteredRowBytes);
            if (row + 2 < canvasHeight)
                filteredRow(pixels + static_cast<std::size_t>(row + 2) * canvasWidth, lines.data() + 1 + filteredRowBytes);
        }
    }
    out = deflater.finish();
    const std::uint32_t sum = adler.value();
    for (int shift = 24; shift >= 0; shift -= 8)
        *out++ = static_cast<unsigned char>(sum >> shift);
    return out;
}

void putUint32(std::vector<unsigned char>& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<unsigned char>(value >> shift));
}

void putChunk(std::vector<unsigned char>& bytes, const char (&type)[5], std::span<const unsigned char> data)
{
    putUint32(bytes, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeStart = bytes.size();
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    putUint32(bytes, crc32(std::span(bytes).subspan(typeStart)));
}

} // namespace

std::vector<unsigned char> encodePng(const Canvas& canvas, std::size_t memoryLimit)
{
    try {
        // At worst every block is stored: the image's bytes, five more a
        // block of at least 2047 of them, and the stream's header and sum.
        constexpr std::size_t imageBytes = filteredRowBytes * canvasHeight;
        constexpr std::size_t streamCapacity = imageBytes + 5 * (imageBytes / blockSymbols + 2) + 2 + 4 + 8;
        const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(streamCapacity);
        const std::span<const unsigned char> stream(
            buffer.get(), static_cast<std::size_t>(compressImage(canvas.pixels().data(), buffer.get()) - buffer.get()));

        constexpr std::size_t chunkOverhead = 12;
        const std::size_t idatCount = (stream.size() + idatChunkBytes - 1) / idatChunkBytes;
        const std::size_t total = 8 + (chunkOverhead + 13) + (chunkOverhead + 3 * palette.size())
            + stream.size() + chunkOverhead * idatCount + chunkOverhead;
        if (total > memoryLimit)
            throw std::bad_alloc();
        std::vector<unsigned char> bytes;
        bytes.reserve(total);

        constexpr std::array<unsigned char, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        bytes.insert(bytes.end(), signature.begin(), signature.end());
        const std::array<unsigned char, 13> header = {0, 0, canvasWidth >> 8, canvasWidth & 0xFF, 0, 0,
            canvasHeight >> 8, canvasHeight & 0xFF,
            4, // bits a pixel
            3, // palette colour
            0, 0, 0}; // deflate, adaptive filtering, no interlace
        putChunk(bytes, "IHDR", header);
        std::array<unsigned char, 3 * palette.size()> entries{};
        for (std::size_t i = 0; i < palette.size(); ++i) {
            entries[3 * i] = palette[i].red;
            entries[3 * i + 1] = palette[i].green;
            entries[3 * i + 2] = palette[i].blue;
        }
        putChunk(bytes, "PLTE", entries);
        for (std::size_t start = 0; start < stream.size(); start += idatChunkBytes)
            putChunk(bytes, "IDAT", stream.subspan(start, std::min(idatChunkBytes, stream.size() - start)));
        putChunk(bytes, "IEND", {});
        return bytes;
    } catch (const std::bad_alloc&) {
        throw FatalError(ErrorCode::OutOfMemory, outOfMemorySite);
    }
}

} // namespace hysgraf
