// The class objects the object encoding makes values of and recognises. The
// embedder fills in what its Toplevel has; a kind whose class is missing is
// read as a plain object's marker error (ArgumentError 2004) and, when
// written, falls back to the plain-object form.
#pragma once

namespace qvmplus {

class ClassClosure;
class ScriptObject;
class Traits;

struct ObjectEncodingTypes {
    ClassClosure* dateClass = nullptr;
    ClassClosure* byteArrayClass = nullptr;
    // The constructor of XML objects: called with the text as its argument.
    ClassClosure* xmlClass = nullptr;
    // Dictionary and the four vector kinds are read and written through
    // these hooks once those classes exist.
    ClassClosure* dictionaryClass = nullptr;
    // The instance type of the externalizable interface; null: no class is
    // externalizable.
    Traits* externalizable = nullptr;
};

} // namespace qvmplus
