// A floor older than what the server needs.
inline constexpr Version kServerFloor{2, 17};
