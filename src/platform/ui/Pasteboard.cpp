#include "platform/ui/Pasteboard.h"

namespace plat {

Pasteboard& Pasteboard::general() {
    static Pasteboard* p = new Pasteboard;  // never destroyed: see Application::shutdown
    return *p;
}

}  // namespace plat
