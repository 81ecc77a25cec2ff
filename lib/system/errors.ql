// The player's own error classes: a script that recursed too deeply, one
// that ran past its time limit, and content the player could not read.
// Error's constructor gives an instance its own name from Error's
// prototype, so each constructor names it after its own class again.
package vantel.errors {
    public dynamic class StackOverflowError extends Error {
        public function StackOverflowError(message: String = "", id: int = 0) {
            super(message, id);
            this.name = prototype.name;
        }
    }
    public dynamic class ScriptTimeoutError extends Error {
        public function ScriptTimeoutError(message: String = "", id: int = 0) {
            super(message, id);
            this.name = prototype.name;
        }
    }
    public dynamic class InvalidQVFError extends Error {
        public function InvalidQVFError(message: String = "", id: int = 0) {
            super(message, id);
            this.name = prototype.name;
        }
    }
}

import vantel.errors.*;

StackOverflowError.prototype.name = "StackOverflowError";
ScriptTimeoutError.prototype.name = "ScriptTimeoutError";
InvalidQVFError.prototype.name = "InvalidQVFError";
