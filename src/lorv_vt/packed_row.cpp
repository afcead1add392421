#include "lorv_vt/packed_row.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "lorv_vt/grid.hpp"
#include "lorv_vt/row_text.hpp"

namespace lorv_vt {

namespace {

// Every row that scrolls off is packed, so the cells are read four at a
// time (three vectors of four words); cell by cell, packing cost as much
// as printing the row.
using U32x4 = uint32_t __attribute__((vector_size(16)));
static_assert(sizeof(Cell) == 12 && offsetof(Cell, word) == 0 && offsetof(Cell, fg) == 4 && offsetof(Cell, bg) == 8);

}  // namespace

void PackedRow::pack(Row& row) {
    wrapped_ = row.wrapped;
    const Cell* c = row.cells.data();
    int len = std::min(int(row.cells.size()), kMaxCols);
    const Cell empty{};
    {
        // Trailing blanks, sixteen and then four cells at a time while they
        // last: a short line leaves most of its row blank, and folding the
        // vectors into one word once per four of them halves the scan.
        const U32x4 e0 = {empty.word, empty.fg, empty.bg, empty.word}, e1 = {empty.fg, empty.bg, empty.word, empty.fg},
                    e2 = {empty.bg, empty.word, empty.fg, empty.bg};
        const char* bytes = reinterpret_cast<const char*>(c);
        while (len >= 16) {
            U32x4 d = {};
            for (int k = 0; k < 4; ++k) {
                U32x4 v0, v1, v2;
                const char* at = bytes + 12 * (len - 16 + 4 * k);
                std::memcpy(&v0, at, 16);
                std::memcpy(&v1, at + 16, 16);
                std::memcpy(&v2, at + 32, 16);
                d |= (v0 ^ e0) | (v1 ^ e1) | (v2 ^ e2);
            }
            if ((d[0] | d[1] | d[2] | d[3]) != 0) break;
            len -= 16;
        }
        while (len >= 4) {
            U32x4 v0, v1, v2;
            std::memcpy(&v0, bytes + 12 * (len - 4), 16);
            std::memcpy(&v1, bytes + 12 * (len - 4) + 16, 16);
            std::memcpy(&v2, bytes + 12 * (len - 4) + 32, 16);
            const U32x4 d = (v0 ^ e0) | (v1 ^ e1) | (v2 ^ e2);
            if ((d[0] | d[1] | d[2] | d[3]) != 0) break;
            len -= 4;
        }
    }
    while (len > 0 && c[len - 1] == empty) --len;

    // The characters as bytes, how wide they must really be, and whether
    // every cell has the attributes of the first: four cells at a time.
    uint8_t narrow[kMaxCols];
    uint32_t any = 0, diff = 0;
    if (len > 0) {
        const uint32_t s0 = c[0].word & kStyleFlags, f0 = c[0].fg, b0 = c[0].bg;
        int i = 0;
        if (len >= 4) {
            // Four cells are three vectors of four words, each vector
            // holding the words of the cells in another order.
            constexpr uint32_t S = kStyleFlags, A = ~0u;
            const U32x4 p0 = {s0, f0, b0, s0}, p1 = {f0, b0, s0, f0}, p2 = {b0, s0, f0, b0};
            const U32x4 m0 = {S, A, A, S}, m1 = {A, A, S, A}, m2 = {A, S, A, A};
            const U32x4 k0 = {A, 0, 0, A}, k1 = {0, 0, A, 0}, k2 = {0, A, 0, 0};
            const char* bytes = reinterpret_cast<const char*>(c);
            U32x4 dv = {}, av = {};
            for (; i + 4 <= len; i += 4) {
                U32x4 v0, v1, v2;
                std::memcpy(&v0, bytes + 12 * i, 16);
                std::memcpy(&v1, bytes + 12 * i + 16, 16);
                std::memcpy(&v2, bytes + 12 * i + 32, 16);
                dv |= ((v0 ^ p0) & m0) | ((v1 ^ p1) & m1) | ((v2 ^ p2) & m2);
                av |= (v0 & k0) | (v1 & k1) | (v2 & k2);
                narrow[i] = uint8_t(v0[0]);
                narrow[i + 1] = uint8_t(v0[3]);
                narrow[i + 2] = uint8_t(v1[2]);
                narrow[i + 3] = uint8_t(v2[1]);
            }
            diff = dv[0] | dv[1] | dv[2] | dv[3];
            any = av[0] | av[1] | av[2] | av[3];
        }
        for (; i < len; ++i) {
            const uint32_t w = c[i].word;
            any |= w;
            narrow[i] = uint8_t(w);
            diff |= ((w & kStyleFlags) ^ s0) | (c[i].fg ^ f0) | (c[i].bg ^ b0);
        }
    }
    int nruns = len > 0 ? 1 : 0;
    if (diff != 0) {
        for (int i = 1; i < len; ++i) {
            nruns += (((c[i].word ^ c[i - 1].word) & kStyleFlags) | (c[i].fg ^ c[i - 1].fg) | (c[i].bg ^ c[i - 1].bg)) != 0;
        }
    }
    const uint8_t width = ((any & ~(kStyleFlags | EXTRA)) > 0xff) ? 4 : 1;
    const size_t words = size_t(nruns) * 3 + (size_t(len) * width + 3) / 4;
    // A recycled buffer is kept when it fits without wasting half of it. A
    // new one is given the words the allocator's 16-byte steps hand out
    // anyway (8 bytes of its header included), room for a longer row later.
    if (words > cap_ || words * 2 < cap_) {
        const size_t alloc = words ? words + ((2 - words) & 3) : 0;
        data_.reset(alloc ? new uint32_t[alloc] : nullptr);
        cap_ = uint16_t(alloc);
    }
    len_ = uint16_t(len);
    nruns_ = uint16_t(nruns);
    width_ = width;

    Run* runs = reinterpret_cast<Run*>(data_.get());
    if (nruns > 0) runs[0] = Run{((c[0].word & kStyleFlags) >> 21) << 16, c[0].fg, c[0].bg};
    for (int i = 1, k = 0; k + 1 < nruns; ++i) {
        const uint32_t st = c[i].word & kStyleFlags;
        if (((st ^ c[i - 1].word) & kStyleFlags) | (c[i].fg ^ c[i - 1].fg) | (c[i].bg ^ c[i - 1].bg)) {
            runs[++k] = Run{uint32_t(i) | ((st >> 21) << 16), c[i].fg, c[i].bg};
        }
    }
    uint32_t* chars = data_.get() + size_t(nruns) * 3;
    if (width == 1) {
        if (len > 0) std::memcpy(chars, narrow, size_t(len));
    } else {
        for (int i = 0; i < len; ++i) chars[i] = c[i].word & (kCodepointMask | kShapeFlags);
    }

    // Side data of the cells kept; anything past them is stale.
    if (!row.extras.empty()) std::erase_if(row.extras, [&](const CellExtra& e) { return e.col >= len; });
    if (row.extras.empty()) {
        extras_.reset();
    } else {
        extras_ = std::make_unique<std::vector<CellExtra>>(std::move(row.extras));
        extras_->shrink_to_fit();
        row.extras.clear();
    }
}

void PackedRow::unpack(Row& out, int cols) const {
    out.cells.assign(size_t(cols), Cell{});
    out.wrapped = wrapped_;
    const int len = std::min(int(len_), cols);
    const Run* r = runs();
    const uint8_t* narrow = chars();
    const uint32_t* wide = reinterpret_cast<const uint32_t*>(narrow);
    for (int k = 0; k < nruns_; ++k) {
        const int from = int(r[k].start_style & 0xffff);
        const int to = std::min(k + 1 < nruns_ ? int(r[k + 1].start_style & 0xffff) : int(len_), len);
        const uint32_t style = (r[k].start_style >> 16) << 21;
        Cell* dst = out.cells.data();
        for (int i = from; i < to; ++i) {
            dst[i].word = style | (width_ == 1 ? uint32_t(narrow[i]) : wide[i]);
            dst[i].fg = r[k].fg;
            dst[i].bg = r[k].bg;
        }
    }
    out.extras.clear();
    if (extras_) {
        for (const auto& e : *extras_) {
            if (e.col >= len) continue;
            out.extras.push_back(e);
            out.cells[e.col].word |= EXTRA;
        }
    }
}

Cell PackedRow::cell(int col) const {
    Cell c;
    if (col < 0 || col >= len_) return c;
    const Run* r = runs();
    // The last run that starts at or before the column.
    const Run* it = std::upper_bound(r, r + nruns_, uint32_t(col),
                                     [](uint32_t v, const Run& run) { return v < (run.start_style & 0xffff); });
    const Run& run = *(it - 1);
    const uint8_t* narrow = chars();
    c.word = ((run.start_style >> 16) << 21) |
             (width_ == 1 ? uint32_t(narrow[col]) : reinterpret_cast<const uint32_t*>(narrow)[col]);
    c.fg = run.fg;
    c.bg = run.bg;
    if (extras_ && extra(col)) c.word |= EXTRA;
    return c;
}

const CellExtra* PackedRow::extra(int col) const {
    if (!extras_) return nullptr;
    for (const auto& e : *extras_) {
        if (e.col == col) return &e;
    }
    return nullptr;
}

void PackedRow::append_text(std::string& out, int cols) const {
    const uint8_t* narrow = chars();
    const uint32_t* wide = reinterpret_cast<const uint32_t*>(narrow);
    // The side table is sorted by column; trimming asks from the end, the
    // text from the start, so the walk starts over when asked further left.
    const CellExtra* first = extras_ ? extras_->data() : nullptr;
    const CellExtra* last = extras_ ? extras_->data() + extras_->size() : nullptr;
    const CellExtra* next = first;
    int asked = -1;
    auto extra = [&](int col) -> const CellExtra* {
        if (col < asked) next = first;
        asked = col;
        while (next != last && next->col < col) ++next;
        return next != last && next->col == col ? next : nullptr;
    };
    if (!extras_) {
        auto none = [](int) -> const CellExtra* { return nullptr; };
        const int n = std::min(int(len_), cols);
        if (width_ == 1) {
            // Rows of ASCII text, the most common by far, are copied whole.
            uint8_t high = 0;
            for (int i = 0; i < n; ++i) high |= narrow[i];
            if (high < 0x80 && (wrapped_ || n == 0 || narrow[n - 1] != ' ')) {
                out.append(reinterpret_cast<const char*>(narrow), size_t(n));
                if (wrapped_ && n < cols) out.append(size_t(cols - n), ' ');
                return;
            }
            row_text::append(
                out, len_, cols, wrapped_, [&](int i) { return uint32_t(narrow[i]); }, none);
            return;
        }
        row_text::append(
            out, len_, cols, wrapped_, [&](int i) { return wide[i]; }, none);
        return;
    }
    if (width_ == 1) {
        row_text::append(
            out, len_, cols, wrapped_, [&](int i) { return uint32_t(narrow[i]); }, extra);
    } else {
        row_text::append(
            out, len_, cols, wrapped_, [&](int i) { return wide[i]; }, extra);
    }
}

size_t PackedRow::memory_bytes() const {
    size_t n = size_t(cap_) * sizeof(uint32_t);
    if (extras_) {
        n += sizeof(*extras_) + extras_->capacity() * sizeof(CellExtra);
        for (const auto& e : *extras_) n += e.zerowidth.capacity() * sizeof(char32_t);
    }
    return n;
}

}  // namespace lorv_vt
