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
        }

        public native function getStackTrace(): String;

        public function get errorID(): int {
            return _errorID;
        }

        public static final native function getErrorMessage(index: int): String;

        public static final function throwError(type: Class, index: uint, ...rest): * {
            var i: int = 1;
            var f: Function = function (match: *, pos: *, string: *): * {
                var arg: int = int(match.charAt(1)) - 1;
                return arg < rest.length ? rest[arg] : match;
            };
            throw new type(Error.getErrorMessage(index).replace(/%[0-9]/g, f), index);
        }

        prototype.name = "Error";
        prototype.message = "Error";
        prototype.toString = function (): String {
            var e: Error = this as Error;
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
