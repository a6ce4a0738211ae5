// The screenshot tour's steps for the providers, category manager and devices pages.
#include "screenshot_tour.h"

namespace kelora {

QCoro::Task<bool> ScreenshotTour::providerSteps() {
    co_return true;
}

} // namespace kelora
