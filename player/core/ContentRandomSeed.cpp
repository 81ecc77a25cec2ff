#include "player/core/ContentRandomSeed.h"

#include "vm/classes/MathClass.h"
#include "vm/runtime/BuiltinClassIndex.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace player {

void seedContentRandomSources(qvmplus::Toplevel* toplevel, uint32_t seed) {
    if (!toplevel || seed == 0) return;
    auto* math = static_cast<qvmplus::MathClass*>(toplevel->builtinClasses()->classAt(qvmplus::kClassMath));
    if (!math) return;
    qvmplus::RandomGenerator& generator = math->generator();
    generator.seedFromClock();
    generator.seed = seed;
}

} // namespace player
