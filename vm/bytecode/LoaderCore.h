// What reading blocks needs of the VM instance: canonical namespaces, the
// builtin types bound from the first block, the running method count, the
// compiled-in block descriptors, the settings that change what the reader
// does, and the verbose console.
#pragma once

#include <map>
#include <set>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "vm/bytecode/QbcName.h"

namespace qvmplus {

class PoolObject;
class Traits;
struct AotBlockInfo;

class LoaderCore {
public:
    static constexpr uint32_t kVerboseParse = 0x40000000;
    static constexpr uint32_t kVerboseExecPolicy = 0x02000000;
    static constexpr uint32_t kVerboseTraits = 0x04000000;
    static constexpr int32_t kMaxApiVersion = 34;

    LoaderCore();
    ~LoaderCore();
    LoaderCore(const LoaderCore&) = delete;
    LoaderCore& operator=(const LoaderCore&) = delete;

    // The one namespace object of these fields.
    const QbcNamespace* canonicalNamespace(const std::string& uri, QbcNamespace::Kind kind, int32_t apiVersion);
    // The public namespace with the empty URI at an API version.
    const QbcNamespace* publicNamespace(int32_t apiVersion) { return canonicalNamespace("", QbcNamespace::kPublic, apiVersion); }

    struct Builtins {
        Traits* object = nullptr;
        Traits* klass = nullptr;
        Traits* function = nullptr;
        Traits* voidType = nullptr;
        Traits* nullType = nullptr;  // the type of the null constant
        Traits* vector = nullptr;
        Traits* vectorObject = nullptr;
        Traits* vectorInt = nullptr;
        Traits* vectorUint = nullptr;
        Traits* vectorDouble = nullptr;
        Traits* intType = nullptr;
        Traits* uintType = nullptr;
        Traits* number = nullptr;
    };
    Builtins builtins;

    // Pools read completely; they live as long as the core.
    std::vector<std::shared_ptr<PoolObject>> pools;
    // Methods of every pool read so far.
    int32_t methodCount = 0;

    std::vector<AotBlockInfo*> aotBlocks;
    // URIs whose public namespaces are versioned; in a block with native code
    // an unmarked one gets the VM-internal version.
    std::set<std::string> versionedUris;

    uint32_t verboseFlags = 0;
    bool keepMethodNames = false;
    bool osrEnabled = false;
    bool verifyOnly = false;
    std::string console;

    // Plain-object sizes for types without native records.
    static constexpr uint32_t kScriptObjectSize = 32;
    static constexpr uint32_t kClassClosureSize = 48;

private:
    std::map<std::tuple<std::string, int, int>, std::unique_ptr<QbcNamespace>> namespaces_;
};

}  // namespace qvmplus
