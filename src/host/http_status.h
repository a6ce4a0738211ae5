#pragma once

#include <QString>

namespace kelora {

// "404 Not Found"; codes without a standard reason phrase read "599 <unknown status code>".
QString httpStatusText(int status);

} // namespace kelora
