// A folder the layer order does not name.
#include "lorv_app/hooks/seams.hpp"
