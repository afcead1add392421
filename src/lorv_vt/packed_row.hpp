#pragma once
// A history row, packed: trailing blank cells are not stored, each cell's
// character takes one byte when the row allows it (four otherwise), and
// cells in a run of equal attributes share one copy of them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lorv_vt/cell.hpp"

namespace lorv_vt {

struct Row;

class PackedRow {
public:
    static constexpr int kMaxCols = 4096;  // as wide as a terminal gets

    PackedRow() = default;
    PackedRow(PackedRow&&) noexcept = default;
    PackedRow& operator=(PackedRow&&) noexcept = default;

    // Packs `row`, taking its side table; the row is to be reset after.
    // The buffer of the row packed here before is reused when it is big enough.
    void pack(Row& row);
    // The row at `cols` cells, as it was before packing.
    void unpack(Row& out, int cols) const;

    // Cells that hold something; the rest of the row is blank (Cell{}).
    int size() const { return len_; }
    bool wrapped() const { return wrapped_; }
    void set_wrapped(bool w) { wrapped_ = w; }
    bool blank() const { return len_ == 0 && !extras_; }
    Cell cell(int col) const;
    const CellExtra* extra(int col) const;
    // The row's text as search reads it, see LineRef::append_text.
    void append_text(std::string& out, int cols) const;
    size_t memory_bytes() const;

private:
    // Attributes from `start` up to the next run: style flags (bits 16-22
    // of `start_style`), colours and underline.
    struct Run {
        uint32_t start_style;
        uint32_t fg;
        uint32_t bg;
    };
    // Cell flags kept with the character in four-byte rows.
    static constexpr uint32_t kShapeFlags = WIDE | SPACER | LEADING_SPACER;

    const Run* runs() const { return reinterpret_cast<const Run*>(data_.get()); }
    const uint8_t* chars() const { return reinterpret_cast<const uint8_t*>(data_.get() + nruns_ * 3); }

    std::unique_ptr<uint32_t[]> data_;  // runs, then the characters
    std::unique_ptr<std::vector<CellExtra>> extras_;
    uint16_t len_ = 0;
    uint16_t nruns_ = 0;
    uint16_t cap_ = 0;   // words in data_
    uint8_t width_ = 1;  // bytes per character
    bool wrapped_ = false;
};

}  // namespace lorv_vt
