// Transactions group changes to layers. Values already apply when set, so a
// transaction only decides when marked layers are displayed: at the commit
// of the outermost one. Disabling actions is recorded; there are no
// implicit animations to disable. Per thread.
#pragma once

namespace hostquartzcore {

class Transaction {
public:
    static void begin();
    // An unbalanced commit is ignored.
    static void commit();
    // Displays every marked layer now.
    static void flush();
    static void setDisableActions(bool disable);
    static bool disableActions();
    // Open transactions on this thread.
    static int depth();
};

} // namespace hostquartzcore
