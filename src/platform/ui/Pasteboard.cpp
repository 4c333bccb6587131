#include "platform/ui/Pasteboard.h"

namespace plat {

Pasteboard& Pasteboard::general() {
    static Pasteboard p;
    return p;
}

}  // namespace plat
