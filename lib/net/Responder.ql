package vantel.net {
    // The pair of functions that receive the answer of one request: the
    // result function for a success, the status function for a failure.
    [native(cls="ResponderClass", instance="ResponderObject", gc="exact", methods="auto")]
    public class Responder {
        public function Responder(result: Function, status: Function = null) {
            ctor(result, status);
        }

        private native function ctor(result: Function, status: Function): void;
    }
}
