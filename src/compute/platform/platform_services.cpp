/*
 * Supplies the default clock for PlatformServices, which a derived class may override.
 */
#include "platform/platform_services.h"

#include <ctime>

namespace quillon {

sheet::SheetTime PlatformServices::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  // tm counts years from 1900 and months from 0: 113 and 5 become 2013 and 6.
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min};
}

}  // namespace quillon
