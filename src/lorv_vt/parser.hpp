#pragma once
// The escape-sequence state machine of the VT500 series (ground, escape,
// CSI, OSC, DCS, SOS/PM/APC with intermediates and colon sub-parameters)
// with UTF-8 decoding. It knows nothing of the screen: it hands actions to a
// Performer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lorv_vt {

// CSI parameters: groups separated by ';', each of one or more values
// separated by ':'. Values are clamped to 65535; a missing value is 0.
class Params {
public:
    static constexpr int kMax = 32;

    int groups() const { return ngroups_; }
    std::span<const uint16_t> group(int i) const {
        return {values_ + starts_[i], size_t(starts_[i + 1] - starts_[i])};
    }
    // First value of group i, or def when it is absent or 0.
    uint16_t arg(int i, uint16_t def) const {
        if (i >= ngroups_) return def;
        uint16_t v = values_[starts_[i]];
        return v == 0 ? def : v;
    }

    void clear() {
        nvalues_ = 0;
        ngroups_ = 0;
        starts_[0] = 0;
    }
    // Appends a value; `sub` when it follows a ':'. False when full.
    bool push(uint16_t v, bool sub) {
        if (nvalues_ >= kMax) return false;
        if (!sub || ngroups_ == 0) {
            starts_[ngroups_] = uint8_t(nvalues_);
            ++ngroups_;
        }
        values_[nvalues_++] = v;
        starts_[ngroups_] = uint8_t(nvalues_);
        return true;
    }

private:
    uint16_t values_[kMax] = {};
    uint8_t starts_[kMax + 1] = {};
    int nvalues_ = 0;
    int ngroups_ = 0;
};

class Performer {
public:
    virtual ~Performer() = default;
    // Runs of printable ASCII (0x20-0x7e).
    virtual void print_ascii(const char* s, size_t n) = 0;
    virtual void print(char32_t c) = 0;
    // A run of characters of two and three bytes decoded at once (CJK text,
    // accented words): one call for the run instead of one a character.
    virtual void print_run(const char32_t* s, size_t n) {
        for (size_t i = 0; i < n; ++i) print(s[i]);
    }
    virtual void execute(uint8_t byte) = 0;
    virtual void esc_dispatch(std::string_view intermediates, uint8_t final) = 0;
    // `intermediates` starts with the private marker ('?', '>', '<', '=') when there is one.
    virtual void csi_dispatch(const Params& params, std::string_view intermediates, uint8_t final) = 0;
    // The whole OSC string; `bel` when it ended with BEL rather than ST.
    virtual void osc_dispatch(std::string_view data, bool bel) = 0;

    // Set by a dispatch to make StateMachine::advance return right after it.
    bool pause = false;
};

class StateMachine {
public:
    static constexpr size_t kMaxString = 1 << 20;  // one OSC string at most

    // Feeds bytes; returns how many were consumed (fewer only when the
    // performer asked to pause).
    size_t advance(Performer& p, std::span<const uint8_t> bytes);
    void reset();

    enum class State : uint8_t {
        Ground,
        Escape,
        EscapeIntermediate,
        CsiEntry,
        CsiParam,
        CsiIntermediate,
        CsiIgnore,
        DcsEntry,
        DcsParam,
        DcsIntermediate,
        DcsPassthrough,
        DcsIgnore,
        OscString,
        SosPmApcString,
        Count
    };
    State state() const { return state_; }
    // Between sequences and characters: what comes next starts afresh.
    bool at_rest() const { return state_ == State::Ground && need_ == 0; }

private:
    void step(Performer& p, uint8_t b);
    size_t csi_whole(Performer& p, const uint8_t* s, size_t n);
    void utf8(Performer& p, uint8_t b);
    void enter(Performer& p, State next, bool bel);
    void finish_param();

    State state_ = State::Ground;
    Params params_;
    uint32_t param_acc_ = 0;
    bool param_started_ = false;
    bool param_sub_ = false;
    bool overflow_ = false;
    char inter_[4] = {};
    uint8_t ninter_ = 0;
    std::string osc_;
    bool osc_overflow_ = false;
    // UTF-8 decoding state.
    uint32_t cp_ = 0;
    uint8_t need_ = 0;
    uint8_t lo_ = 0x80, hi_ = 0xbf;
};

}  // namespace lorv_vt
