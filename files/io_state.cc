#include "files/io_state.h"

namespace pellmor {

std::uint16_t last_io_error = 0;

}  // namespace pellmor
