#include "shell/support/DeviceList.h"

namespace ctshell {

bool deviceListMatches(std::string_view list, std::string_view machine) {
    size_t start = 0;
    while (start < list.size()) {
        size_t blank = list.find(' ', start);
        if (blank == std::string_view::npos) blank = list.size();
        std::string_view item = list.substr(start, blank - start);
        start = blank + 1;
        if (item.empty()) continue;
        bool match = item.find(',') != std::string_view::npos ? item == machine
                                                              : machine.substr(0, item.size()) == item;
        if (match) return true;
    }
    return false;
}

} // namespace ctshell
