// The editing commands' labels from the runtime's resource bundle: its
// "Localizable" string table in the user's language. Installed once per
// process by the runtime's start; without an installed runtime bundle every
// label is its key.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "api/display/EditStrings.h"
#include "platform/ios/support/Nimbra_NimbraBundle.h"

namespace ctshell {

class CTEditStrings : public player::EditStringTable {
public:
    explicit CTEditStrings(std::unique_ptr<Nimbra_NimbraBundle> bundle) : bundle_(std::move(bundle)) {}
    std::optional<std::string> lookup(const std::string& key) override;

    // Makes the process's table over the installed runtime bundle on the
    // first call and installs it; later calls keep it.
    static void installOnce();

private:
    std::unique_ptr<Nimbra_NimbraBundle> bundle_;
};

} // namespace ctshell
