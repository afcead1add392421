#pragma once
// The controls the terminal acts on, by their names in the standards (ECMA-48
// and the DEC and xterm extensions): C0 control bytes, the final bytes of
// escape sequences (ESC final) and of control sequences (CSI ... final).

#include <cstdint>

namespace lorv_vt {

namespace c0 {
inline constexpr uint8_t BEL = 0x07;  // bell
inline constexpr uint8_t BS = 0x08;   // backspace
inline constexpr uint8_t HT = 0x09;   // horizontal tab
inline constexpr uint8_t LF = 0x0a;   // line feed
inline constexpr uint8_t VT = 0x0b;   // vertical tab, a line feed here
inline constexpr uint8_t FF = 0x0c;   // form feed, a line feed here
inline constexpr uint8_t CR = 0x0d;   // carriage return
inline constexpr uint8_t SO = 0x0e;   // shift out: G1 charset
inline constexpr uint8_t SI = 0x0f;   // shift in: G0 charset
}  // namespace c0

namespace esc {
inline constexpr uint8_t DECSC = '7';    // save cursor
inline constexpr uint8_t DECRC = '8';    // restore cursor
inline constexpr uint8_t IND = 'D';      // index: line feed
inline constexpr uint8_t NEL = 'E';      // next line
inline constexpr uint8_t HTS = 'H';      // set a tab stop
inline constexpr uint8_t RI = 'M';       // reverse index
inline constexpr uint8_t RIS = 'c';      // full reset
inline constexpr uint8_t DECKPAM = '=';  // application keypad
inline constexpr uint8_t DECKPNM = '>';  // numeric keypad
inline constexpr uint8_t DECID = 'Z';    // identify, as DA
inline constexpr uint8_t DECALN = '8';   // after '#': fill the screen with E
}  // namespace esc

namespace csi {
inline constexpr uint8_t ICH = '@';       // insert blank characters
inline constexpr uint8_t CUU = 'A';       // cursor up
inline constexpr uint8_t CUD = 'B';       // cursor down
inline constexpr uint8_t CUF = 'C';       // cursor forward
inline constexpr uint8_t CUB = 'D';       // cursor backward
inline constexpr uint8_t CNL = 'E';       // cursor to the next line
inline constexpr uint8_t CPL = 'F';       // cursor to the preceding line
inline constexpr uint8_t CHA = 'G';       // cursor to a column
inline constexpr uint8_t CUP = 'H';       // cursor position
inline constexpr uint8_t CHT = 'I';       // tab forward
inline constexpr uint8_t ED = 'J';        // erase in display
inline constexpr uint8_t EL = 'K';        // erase in line
inline constexpr uint8_t IL = 'L';        // insert lines
inline constexpr uint8_t DL = 'M';        // delete lines
inline constexpr uint8_t DCH = 'P';       // delete characters
inline constexpr uint8_t SU = 'S';        // scroll up
inline constexpr uint8_t SD = 'T';        // scroll down
inline constexpr uint8_t ECH = 'X';       // erase characters
inline constexpr uint8_t CBT = 'Z';       // tab backward
inline constexpr uint8_t HPA = '`';       // column, absolute
inline constexpr uint8_t HPR = 'a';       // column, relative
inline constexpr uint8_t REP = 'b';       // repeat the last character
inline constexpr uint8_t DA = 'c';        // device attributes
inline constexpr uint8_t VPA = 'd';       // line, absolute
inline constexpr uint8_t VPR = 'e';       // line, relative
inline constexpr uint8_t HVP = 'f';       // position, as CUP
inline constexpr uint8_t TBC = 'g';       // clear tab stops
inline constexpr uint8_t SM = 'h';        // set mode ('?': DEC private mode)
inline constexpr uint8_t RM = 'l';        // reset mode
inline constexpr uint8_t SGR = 'm';       // select graphic rendition
inline constexpr uint8_t DSR = 'n';       // device status report
inline constexpr uint8_t DECRQM = 'p';    // after '$': request a mode's state
inline constexpr uint8_t DECSTR = 'p';    // after '!': soft reset
inline constexpr uint8_t DECSCUSR = 'q';  // after ' ': cursor style
inline constexpr uint8_t DECSTBM = 'r';   // scroll region
inline constexpr uint8_t SCOSC = 's';     // save cursor
inline constexpr uint8_t XTWINOPS = 't';  // window operations
inline constexpr uint8_t SCORC = 'u';     // restore cursor (with a marker: keyboard protocol)
}  // namespace csi

}  // namespace lorv_vt
