#pragma once
// SampleTable: what HYSGRAF keeps of a measurement file.
//
// One entry per accepted PAR record, in file order, with the sample's
// Hcr/Hc and Mrs/Ms ratios, their half-range errors, and the name of the
// AMO record before it; plus the PlotExtents that the diagram is drawn over.
//
//     SampleTable table;                   // sampleCount 1, extents 0..5, 0..0.6
//     table.nameSample("Basalt 12");       // AMO: names slot sampleCount
//     table.addParRecord(45.2f, 1.1f, 20.3f, 0.4f, 0.0031f, 0.0001f, 0.0145f, 0.0002f);
//     table.finish();                      // sampleCount becomes the count, yMax * 1.1
//
// All values are single precision; every expression is formed in extended
// precision and rounded once where it is stored. A stored value beyond the
// single range raises Overflow. The table grows as needed: no accepted
// sample is ever dropped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hysgraf {

struct PlotExtents {
    float xMin = 0.0f;
    float xMax = 5.0f;
    float yMin = 0.0f;
    float yMax = 0.6f;
};

// One sample. The bounds are x - dx, x + dx, y - dy and y + dy rounded to
// single precision, exactly the values addParRecord stored.
struct SampleEntry {
    std::string_view sampleName;
    float x = 0.0f;
    float dx = 0.0f;
    float y = 0.0f;
    float dy = 0.0f;

    float xLow() const { return static_cast<float>(static_cast<long double>(x) - dx); }
    float xHigh() const { return static_cast<float>(static_cast<long double>(x) + dx); }
    float yLow() const { return static_cast<float>(static_cast<long double>(y) - dy); }
    float yHigh() const { return static_cast<float>(static_cast<long double>(y) + dy); }
};

class SampleTable {
public:
    // The name for the slot that the next accepted sample goes to; a later
    // call before that sample replaces it.
    void nameSample(std::string_view name);

    // Reduces one PAR record (groups 3 to 6: Hcr, Hc, Mrs, Ms with their
    // errors). A record whose ratios cannot be formed is dropped in silence.
    void addParRecord(float hcr, float dHcr, float hc, float dHc,
        float mrs, float dMrs, float ms, float dMs);

    // After the file is read: sampleCount becomes the number of samples and
    // yMax gets 10 % head room. Call once.
    void finish();

    // While reading, the slot (from 1) that the next name and sample go to;
    // after finish(), the number of samples.
    std::size_t sampleCount() const { return sampleCount_; }
    std::size_t size() const { return values_.size(); }
    // index counts from 0: entry(0) is the first sample (slot 1).
    SampleEntry entry(std::size_t index) const;
    const PlotExtents& extents() const { return extents_; }

private:
    struct Values {
        float x, dx, y, dy;
    };

    std::vector<Values> values_;
    std::string names_;                // all names, back to back
    std::vector<std::size_t> nameEnds_; // end of entry i's name in names_
    std::string pendingName_;
    std::size_t sampleCount_ = 1;
    PlotExtents extents_;
    bool finished_ = false;
};

} // namespace hysgraf
