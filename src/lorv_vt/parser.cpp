/*
 * Turns terminal output bytes into calls on a Performer, keeping its place between calls so that a
 * sequence or character may be split over several buffers. A table indexed by state and byte gives
 * an action and a next state; step() carries out the action, then enter() changes the state. In
 * Ground, advance() goes around the table for runs of ASCII, UTF-8 characters and control
 * sequences that lie whole in the buffer. Parameters, intermediates and the OSC string gather in
 * members until a dispatch hands them over.
 */
#include "lorv_vt/parser.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace lorv_vt {

namespace {

using State = StateMachine::State;

// Characters decoded ahead of one hand-over: a row of CJK text and more.
constexpr size_t kRunMax = 128;

enum Action : uint8_t {
    A_None,
    A_Ignore,
    A_Print,
    A_Execute,
    A_Collect,
    A_Param,
    A_EscDispatch,
    A_CsiDispatch,
    A_OscPut,
    A_Put,
};

struct Entry {
    uint8_t action;
    State next;  // State::Count: stay
};

// Count is no row of the table, so step() tests for Stay before it changes state.
constexpr State Stay = State::Count;
constexpr int kStates = int(State::Count);

struct Table {
    std::array<std::array<Entry, 256>, kStates> t{};

    constexpr void set(State s, int from, int to, Action a, State next = Stay) {
        for (int b = from; b <= to; ++b) t[size_t(s)][size_t(b)] = Entry{a, next};
    }
    // Leaves out 0x18, 0x1a and 0x1b, which build() turns into transitions in every state.
    constexpr void c0_execute(State s) {
        set(s, 0x00, 0x17, A_Execute);
        set(s, 0x19, 0x19, A_Execute);
        set(s, 0x1c, 0x1f, A_Execute);
    }
    constexpr void c0(State s, Action a) {
        set(s, 0x00, 0x17, a);
        set(s, 0x19, 0x19, a);
        set(s, 0x1c, 0x1f, a);
    }
};

// Later set() calls overwrite earlier ones, so their order matters: the fill, the rules of each
// state, the bytes that act everywhere, then the exceptions for strings.
constexpr Table build() {
    Table tb;
    // A zeroed entry would mean A_None with a move to Ground, since Ground is 0. The fill makes a
    // byte with no rule of its own keep the state instead.
    for (int s = 0; s < kStates; ++s) tb.set(State(s), 0x00, 0xff, A_Ignore);
    // Ground: printable bytes take the fast path before the table.
    tb.c0_execute(State::Ground);
    // Still reached when a printable byte cuts off an unfinished UTF-8 character: advance() then
    // sends that byte through step().
    tb.set(State::Ground, 0x20, 0x7e, A_Print);

    tb.c0_execute(State::Escape);
    tb.set(State::Escape, 0x20, 0x2f, A_Collect, State::EscapeIntermediate);
    tb.set(State::Escape, 0x30, 0x7e, A_EscDispatch, State::Ground);
    // These introducers lie inside the dispatch range above and override it. The backslash is not
    // among them, so the second byte of an ST arrives as an esc_dispatch of its own.
    tb.set(State::Escape, 'P', 'P', A_None, State::DcsEntry);
    tb.set(State::Escape, 'X', 'X', A_None, State::SosPmApcString);
    tb.set(State::Escape, '^', '^', A_None, State::SosPmApcString);
    tb.set(State::Escape, '_', '_', A_None, State::SosPmApcString);
    tb.set(State::Escape, '[', '[', A_None, State::CsiEntry);
    tb.set(State::Escape, ']', ']', A_None, State::OscString);

    tb.c0_execute(State::EscapeIntermediate);
    tb.set(State::EscapeIntermediate, 0x20, 0x2f, A_Collect);
    tb.set(State::EscapeIntermediate, 0x30, 0x7e, A_EscDispatch, State::Ground);

    tb.c0_execute(State::CsiEntry);
    tb.set(State::CsiEntry, 0x20, 0x2f, A_Collect, State::CsiIntermediate);
    tb.set(State::CsiEntry, 0x30, 0x3b, A_Param, State::CsiParam);
    tb.set(State::CsiEntry, 0x3c, 0x3f, A_Collect, State::CsiParam);
    tb.set(State::CsiEntry, 0x40, 0x7e, A_CsiDispatch, State::Ground);

    tb.c0_execute(State::CsiParam);
    tb.set(State::CsiParam, 0x30, 0x3b, A_Param);
    // A private marker counts only right after the introducer: ESC[?1h is dispatched, while
    // ESC[1?h is swallowed up to and including the h.
    tb.set(State::CsiParam, 0x3c, 0x3f, A_None, State::CsiIgnore);
    tb.set(State::CsiParam, 0x20, 0x2f, A_Collect, State::CsiIntermediate);
    tb.set(State::CsiParam, 0x40, 0x7e, A_CsiDispatch, State::Ground);

    tb.c0_execute(State::CsiIntermediate);
    tb.set(State::CsiIntermediate, 0x20, 0x2f, A_Collect);
    tb.set(State::CsiIntermediate, 0x30, 0x3f, A_None, State::CsiIgnore);
    tb.set(State::CsiIntermediate, 0x40, 0x7e, A_CsiDispatch, State::Ground);

    tb.c0_execute(State::CsiIgnore);
    tb.set(State::CsiIgnore, 0x40, 0x7e, A_None, State::Ground);

    // DCS strings are recognised and skipped: nothing here uses them.
    tb.set(State::DcsEntry, 0x20, 0x2f, A_None, State::DcsIntermediate);
    tb.set(State::DcsEntry, 0x30, 0x3f, A_None, State::DcsParam);
    // DcsPassthrough has no rules of its own: the fill ignores its bytes until CAN, SUB or ESC
    // leaves it.
    tb.set(State::DcsEntry, 0x40, 0x7e, A_None, State::DcsPassthrough);
    tb.set(State::DcsParam, 0x20, 0x2f, A_None, State::DcsIntermediate);
    tb.set(State::DcsParam, 0x40, 0x7e, A_None, State::DcsPassthrough);
    tb.set(State::DcsIntermediate, 0x30, 0x3f, A_None, State::DcsIgnore);
    tb.set(State::DcsIntermediate, 0x40, 0x7e, A_None, State::DcsPassthrough);

    tb.set(State::OscString, 0x07, 0x07, A_None, State::Ground);
    // Bytes from 0x80 up are stored undecoded, so UTF-8 text stays whole; 0x9c is therefore data
    // here, not a terminator.
    tb.set(State::OscString, 0x20, 0xff, A_OscPut);

    // Anywhere: CAN and SUB abort, ESC starts over.
    for (int s = 0; s < kStates; ++s) {
        tb.set(State(s), 0x18, 0x18, A_Execute, State::Ground);
        tb.set(State(s), 0x1a, 0x1a, A_Execute, State::Ground);
        tb.set(State(s), 0x1b, 0x1b, A_None, State::Escape);
    }
    // Inside strings CAN and SUB end the string without executing.
    for (State s : {State::DcsEntry, State::DcsParam, State::DcsIntermediate, State::DcsPassthrough,
                    State::DcsIgnore, State::OscString, State::SosPmApcString}) {
        tb.set(s, 0x18, 0x18, A_None, State::Ground);
        tb.set(s, 0x1a, 0x1a, A_None, State::Ground);
    }
    return tb;
}

constexpr Table kTable = build();

// Where the run of printable ASCII from s[j] ends, eight bytes at a time:
// the scan is most of the parse of plain text.
size_t printable_end(const uint8_t* s, size_t j, size_t n) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t high = 0x8080808080808080ull;
    for (; j + 8 <= n; j += 8) {
        uint64_t w;
        std::memcpy(&w, s + j, 8);
        const uint64_t below = (w - ones * 0x20) & ~w & high;  // a byte under 0x20
        const uint64_t above = ((w + ones) | w) & high;        // a byte from 0x7f up
        // A borrow or carry can mark a neighbouring byte too, but only when some byte is already
        // out of range, so the test holds for the word as a whole, in either byte order. For
        // example, 0x1b - 0x20 and 0x7f + 1 both set the high bit. The byte loop then finds the
        // exact end.
        if (below | above) break;
    }
    while (j < n && s[j] >= 0x20 && s[j] < 0x7f) ++j;
    return j;
}

}  // namespace

// An unfinished OSC string or character is dropped without a call to the performer. cp_, lo_ and
// hi_ can stay as they are, because the next lead byte sets them.
void StateMachine::reset() {
    state_ = State::Ground;
    params_.clear();
    param_acc_ = 0;
    param_started_ = param_sub_ = overflow_ = false;
    ninter_ = 0;
    osc_.clear();
    osc_overflow_ = false;
    need_ = 0;
}

// Ends the value being read, giving 0 when no digit came. A value that does not fit in params_
// marks the sequence as overflowed, and it is then not dispatched at all.
void StateMachine::finish_param() {
    if (!params_.push(uint16_t(param_acc_), param_sub_)) overflow_ = true;
    param_acc_ = 0;
    param_sub_ = false;
}

// Leaving OscString is what delivers the string, whichever byte caused it; one that overflowed is
// dropped whole, not cut short.
void StateMachine::enter(Performer& p, State next, bool bel) {
    if (state_ == State::OscString) {
        if (!osc_overflow_) p.osc_dispatch(osc_, bel);
        osc_.clear();
        // The string is empty by now, so shrinking can release the buffer a long one left behind.
        if (osc_.capacity() > 4096) osc_.shrink_to_fit();
        osc_overflow_ = false;
    }
    state_ = next;
    // States such as CsiParam and EscapeIntermediate must not clear here: the byte that led to
    // them has already been collected by step().
    if (next == State::Escape || next == State::CsiEntry || next == State::DcsEntry) {
        params_.clear();
        param_acc_ = 0;
        param_started_ = param_sub_ = overflow_ = false;
        ninter_ = 0;
    }
}

// Takes one byte of a character, in Ground and from 0x80 up. E2 82 AC sets cp_ to 2, then 0x82,
// then 0x20AC, which is printed when need_ reaches 0.
void StateMachine::utf8(Performer& p, uint8_t b) {
    if (need_ == 0) {
        if (b >= 0xc2 && b <= 0xdf) {
            need_ = 1;
            cp_ = b & 0x1f;
            lo_ = 0x80;
            hi_ = 0xbf;
        } else if (b >= 0xe0 && b <= 0xef) {
            need_ = 2;
            cp_ = b & 0x0f;
            // The narrower range for the first continuation byte refuses overlong forms (E0, F0),
            // surrogates (ED) and values past U+10FFFF (F4).
            lo_ = b == 0xe0 ? 0xa0 : 0x80;
            hi_ = b == 0xed ? 0x9f : 0xbf;
        } else if (b >= 0xf0 && b <= 0xf4) {
            need_ = 3;
            cp_ = b & 0x07;
            lo_ = b == 0xf0 ? 0x90 : 0x80;
            hi_ = b == 0xf4 ? 0x8f : 0xbf;
        } else {
            p.print(U'\uFFFD');
        }
        return;
    }
    if (b < lo_ || b > hi_) {
        // The sequence so far is one invalid unit; this byte starts afresh.
        need_ = 0;
        p.print(U'\uFFFD');
        // need_ is 0 now, so this goes one level deep at most. E2 82 C3 A9 gives U+FFFD and then
        // U+00E9.
        utf8(p, b);
        return;
    }
    lo_ = 0x80;
    hi_ = 0xbf;
    cp_ = (cp_ << 6) | (b & 0x3f);
    if (--need_ == 0) p.print(char32_t(cp_));
}

size_t StateMachine::advance(Performer& p, std::span<const uint8_t> bytes) {
    const uint8_t* s = bytes.data();
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        if (state_ == State::Ground) {
            uint8_t b = s[i];
            if (need_ == 0 && b >= 0x20 && b < 0x7f) {
                const size_t j = printable_end(s, i + 1, n);
                p.print_ascii(reinterpret_cast<const char*>(s + i), j - i);
                i = j;
                continue;
            }
            if (b >= 0x80) {
                // Whole characters of two or three bytes whose lead allows
                // any continuation byte (the bulk of CJK text) are decoded
                // at once and handed over as a run; everything else goes
                // byte by byte.
                if (need_ == 0) {
                    char32_t run[kRunMax];
                    size_t k = 0;
                    while (k < kRunMax && i + 1 < n && (s[i + 1] & 0xc0) == 0x80) {
                        const uint8_t lead = s[i];
                        if (lead >= 0xc2 && lead <= 0xdf) {
                            run[k++] = char32_t((lead & 0x1fu) << 6 | (s[i + 1] & 0x3fu));
                            i += 2;
                        } else if (lead >= 0xe1 && lead <= 0xef && lead != 0xed && i + 2 < n &&
                                   (s[i + 2] & 0xc0) == 0x80) {
                            // E4 B8 AD gives 0x4000 | 0xE00 | 0x2D, which is U+4E2D.
                            run[k++] = char32_t((lead & 0x0fu) << 12 | (s[i + 1] & 0x3fu) << 6 | (s[i + 2] & 0x3fu));
                            i += 3;
                        } else {
                            break;
                        }
                    }
                    if (k == 1) p.print(run[0]);
                    if (k > 1) p.print_run(run, k);
                    if (k > 0) continue;
                }
                utf8(p, b);
                ++i;
                continue;
            }
            if (need_ != 0) {
                // A control or ASCII byte ends an unfinished character, which shows as U+FFFD; the
                // byte itself is then handled as usual.
                need_ = 0;
                p.print(U'\uFFFD');
            }
            if (b == 0x1b && i + 2 < n && s[i + 1] == '[') {
                // The check on i + 2 lets csi_whole() read the byte after the bracket. When it
                // returns 0, i has not moved, and the ESC going through the table clears what it
                // left in params_ and inter_.
                if (size_t used = csi_whole(p, s + i, n - i)) {
                    i += used;
                    if (p.pause) return i;
                    continue;
                }
            }
        }
        uint8_t b = s[i++];
        step(p, b);
        // The byte is already counted, so the caller resumes after it. Nothing here clears pause:
        // left set, it would stop the next call after its first step.
        if (p.pause) return i;
    }
    return n;
}

// A control sequence that lies whole in the buffer, read in one loop rather
// than a step of the table per byte: colour-heavy output is mostly these.
// Takes a private marker, parameters, intermediates and the final byte, and
// leaves the machine as the table would; anything else (a control or ESC
// inside, a marker out of place, the buffer's end before the final byte)
// returns 0 and the table takes the sequence byte by byte.
size_t StateMachine::csi_whole(Performer& p, const uint8_t* s, size_t n) {
    size_t j = 2;  // past ESC [
    params_.clear();
    ninter_ = 0;
    bool overflow = false;
    // The marker takes one of the four places in inter_. In ESC[?25h it is stored first, 25
    // becomes the one parameter, and 6 is returned.
    if (s[j] >= 0x3c && s[j] <= 0x3f) inter_[ninter_++] = char(s[j++]);
    uint32_t acc = 0;
    bool started = false;
    bool sub = false;
    for (; j < n; ++j) {
        const uint8_t c = s[j];
        if (c >= '0' && c <= '9') {
            acc = std::min<uint32_t>(acc * 10 + (c - '0'), 0xffff);
        } else if (c == ';' || c == ':') {
            if (!params_.push(uint16_t(acc), sub)) overflow = true;
            acc = 0;
            sub = c == ':';
        } else {
            break;
        }
        started = true;
    }
    for (; j < n && s[j] >= 0x20 && s[j] <= 0x2f; ++j) {
        if (ninter_ < sizeof inter_)
            inter_[ninter_++] = char(s[j]);
        else
            overflow = true;
    }
    if (j >= n || s[j] < 0x40 || s[j] > 0x7e) return 0;
    // An overflowed sequence is still consumed, only not dispatched. ESC[m pushes nothing, while
    // ESC[1;m pushes 1 and 0.
    if (started && !params_.push(uint16_t(acc), sub)) overflow = true;
    param_acc_ = 0;
    param_started_ = started;
    param_sub_ = false;
    overflow_ = overflow;
    if (!overflow) p.csi_dispatch(params_, std::string_view(inter_, ninter_), s[j]);
    return j + 1;
}

// The action must run before the transition, because it depends on the old state and enter() may
// clear what it dispatches.
void StateMachine::step(Performer& p, uint8_t b) {
    const Entry e = kTable.t[size_t(state_)][b];
    switch (Action(e.action)) {
        case A_None:
        case A_Ignore:
            break;
        case A_Print:
            p.print_ascii(reinterpret_cast<const char*>(&b), 1);
            break;
        case A_Execute:
            p.execute(b);
            break;
        case A_Collect:
            if (ninter_ < sizeof inter_)
                inter_[ninter_++] = char(b);
            else
                overflow_ = true;
            break;
        case A_Param:
            if (state_ == State::DcsParam || state_ == State::DcsEntry) break;
            param_started_ = true;
            if (b == ';' || b == ':') {
                finish_param();
                // Set after finish_param(), which resets it: the separator describes the value
                // that follows. So 4:3 becomes one group of two values and 4;3 two groups.
                param_sub_ = (b == ':');
            } else {
                param_acc_ = param_acc_ * 10 + (b - '0');
                // Clamping at each digit keeps the sum within 32 bits however many digits come.
                if (param_acc_ > 0xffff) param_acc_ = 0xffff;
            }
            break;
        case A_EscDispatch:
            if (!overflow_) p.esc_dispatch(std::string_view(inter_, ninter_), b);
            break;
        case A_CsiDispatch:
            if (param_started_) finish_param();
            if (!overflow_) p.csi_dispatch(params_, std::string_view(inter_, ninter_), b);
            break;
        case A_OscPut:
            if (osc_.size() < kMaxString)
                osc_.push_back(char(b));
            else
                osc_overflow_ = true;
            break;
        case A_Put:
            break;
    }
    if (e.next != Stay) {
        bool bel = (b == 0x07);
        // A move to the same state matters for Escape, where a second ESC must drop the
        // intermediates collected so far.
        if (e.next != state_ || e.next == State::Escape || e.next == State::Ground) enter(p, e.next, bel);
    }
}

}  // namespace lorv_vt
