// The error classes. Error.throwError is how compiled library code raises an
// error by number: it formats the error table's text with its arguments and
// throws a new instance of the requested class.
package {
    [native(cls="ErrorClassClosure", gc="exact", instance="ErrorObject", methods="auto")]
    public dynamic class Error {
        public static const length: int = 1;

        public var message: *;
        public var name: *;
        private var _errorID: int;

        public function Error(message: * = "", id: * = 0) {
            this.message = message;
            this._errorID = id;
            this.name = prototype.name;
        }

        public native function getStackTrace(): String;

        public function get errorID(): int {
            return _errorID;
        }

        public static final native function getErrorMessage(index: int): String;

        // Raises error index of class type, its message's "%1" to "%6"
        // replaced by the rest values (missing ones by nothing).
        public static final function throwError(type: Class, index: uint, ...rest): * {
            var replace: Function = function (match: *, pos: *, string: *): * {
                var n: int = -1;
                var c: * = match.charAt(1);
                if (c === "1") n = 0;
                else if (c === "2") n = 1;
                else if (c === "3") n = 2;
                else if (c === "4") n = 3;
                else if (c === "5") n = 4;
                else if (c === "6") n = 5;
                if (n > -1 && n < rest.length) return rest[n];
                return "";
            };
            var text: * = Error.getErrorMessage(index).replace(new RegExp("%[0-9]", "g"), replace);
            throw new type(text, index);
        }

        prototype.name = "Error";
        prototype.message = "Error";
        prototype.toString = function (): String {
            var e: Error = this;
            return e.message !== "" ? e.name + ": " + e.message : e.name;
        };
        _setPropertyIsEnumerable(prototype, "toString", false);
    }

    [native(cls="DefinitionErrorClass", gc="exact", instance="DefinitionErrorObject", methods="auto")]
    public dynamic class DefinitionError extends Error {
        public static const length: int = 1;
        public function DefinitionError(message: * = "", id: * = 0) { super(message, id); this.name = prototype.name; }
        prototype.name = "DefinitionError";
    }
    [native(cls="EvalErrorClass", gc="exact", instance="EvalErrorObject", methods="auto")]
    public dynamic class EvalError extends Error {
        public static const length: int = 1;
        public function EvalError(message: * = "", id: * = 0) { super(message, id); this.name = prototype.name; }
        prototype.name = "EvalError";
    }
    [native(cls="RangeErrorClass", gc="exact", instance="RangeErrorObject", methods="auto")]
    public dynamic class RangeError extends Error {
        public static const length: int = 1;
        public function RangeError(message: * = "", id: * = 0) { super(message, id); this.name = prototype.name; }
        prototype.name = "RangeError";
    }
    [native(cls="ReferenceErrorClass", gc="exact", instance="ReferenceErrorObject", methods="auto")]
    public dynamic class ReferenceError extends Error {
        public static const length: int = 1;
        public function ReferenceError(message: * = "", id: * = 0) { super(message, id); this.name = prototype.name; }
        prototype.name = "ReferenceError";
    }
    [native(cls="SecurityErrorClass", gc="exact", instance="SecurityErrorObject", methods="auto")]
    public dynamic class SecurityError extends Error {
        public static const length: int = 1;
        public function SecurityError(message: * = "", id: * = 0) { super(message, id); this.name = prototype.name; }
        prototype.name = "SecurityError";
    }
    [native(cls="SyntaxErrorClass", gc="exact", instance="SyntaxErrorObject", methods="auto")]
    public dynamic class SyntaxError extends Error {
        public static const length: int = 1;
        public function SyntaxError(message: * = "", id: * = 0) { super(message, id); this.name = prototype.name; }
        prototype.name = "SyntaxError";
    }
    [native(cls="TypeErrorClass", gc="exact", instance="TypeErrorObject", methods="auto")]
    public dynamic class TypeError extends Error {
        public static const length: int = 1;
        public function TypeError(message: * = "", id: * = 0) { super(message, id); this.name = prototype.name; }
        prototype.name = "TypeError";
    }
    [native(cls="URIErrorClass", gc="exact", instance="URIErrorObject", methods="auto")]
    public dynamic class URIError extends Error {
        public static const length: int = 1;
        public function URIError(message: * = "", id: * = 0) { super(message, id); this.name = prototype.name; }
        prototype.name = "URIError";
    }
    [native(cls="VerifyErrorClass", gc="exact", instance="VerifyErrorObject", methods="auto")]
    public dynamic class VerifyError extends Error {
        public static const length: int = 1;
        public function VerifyError(message: * = "", id: * = 0) { super(message, id); this.name = prototype.name; }
        prototype.name = "VerifyError";
    }
    [native(cls="UninitializedErrorClass", gc="exact", instance="UninitializedErrorObject", methods="auto")]
    public dynamic class UninitializedError extends Error {
        public static const length: int = 1;
        public function UninitializedError(message: * = "", id: * = 0) { super(message, id); this.name = prototype.name; }
        prototype.name = "UninitializedError";
    }
    [native(cls="ArgumentErrorClass", gc="exact", instance="ArgumentErrorObject", methods="auto")]
    public dynamic class ArgumentError extends Error {
        public static const length: int = 1;
        public function ArgumentError(message: * = "", id: * = 0) { super(message, id); this.name = prototype.name; }
        prototype.name = "ArgumentError";
    }
}

package vantel.errors {
    public dynamic class IOError extends Error {
        public function IOError(message: String = "", id: int = 0) { super(message, id); }
    }
    public dynamic class EOFError extends IOError {
        public function EOFError(message: String = "", id: int = 0) { super(message, id); }
    }
    public dynamic class MemoryError extends Error {
        public function MemoryError(message: String = "", id: int = 0) { super(message, id); }
    }
    public dynamic class IllegalOperationError extends Error {
        public function IllegalOperationError(message: String = "", id: int = 0) { super(message, id); }
    }

    IOError.prototype.name = "IOError";
    MemoryError.prototype.name = "MemoryError";
    EOFError.prototype.name = "EOFError";
    IllegalOperationError.prototype.name = "IllegalOperationError";
}
