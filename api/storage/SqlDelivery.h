// How the outcome of an SQL request reaches script: a success as the
// responder's result or an SQLEvent of the operation, a failure as an
// SQLError given to the responder's status function, thrown (synchronous
// connections) or dispatched in an SQLErrorEvent, reported on the console
// when nobody hears it.
#pragma once

#include <string>
#include <vector>

#include "vm/core/Atom.h"

namespace qvmplus {

class ResponderObject;
class ScriptObject;

// With a value and a responder, the value goes to the result function;
// otherwise the SQLEvent named by the constant operationName. On a
// synchronous connection a listener's throw goes on to the caller; on an
// asynchronous one it is reported as uncaught.
void dispatchSqlEvent(ScriptObject* target, const char* operationName, ResponderObject* responder, Atom value,
                      bool synchronous);

// message null: no details text.
void dispatchSqlError(ScriptObject* target, int resultCode, const char* operationName,
                      const std::string* message, int detailId,
                      const std::vector<std::string>& detailArguments, bool synchronous,
                      ResponderObject* responder);

} // namespace qvmplus
