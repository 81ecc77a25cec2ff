#include "api/media/SoundTransformObject.h"

#include <cmath>
#include <cstdint>

#include "player/core/PlayerQvmCore.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

ScriptObject* SoundTransformObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(SoundTransformObject)))
        SoundTransformObject(cls->ivtable(), cls->prototype());
}

int32_t soundPercentOf(double value) {
    const double scaled = value * 100;
    if (std::isnan(scaled)) return 0;
    if (scaled <= -2147483648.0) return INT32_MIN;
    if (scaled >= 2147483647.0) return INT32_MAX;
    return int32_t(std::trunc(scaled));
}

player::SoundXform soundXformFromTransform(const SoundTransformObject* t) {
    player::SoundXform x;
    x.volume = soundPercentOf(t->volume);
    x.leftToLeft = soundPercentOf(t->leftToLeft);
    x.rightToLeft = soundPercentOf(t->rightToLeft);
    x.leftToRight = soundPercentOf(t->leftToRight);
    x.rightToRight = soundPercentOf(t->rightToRight);
    return x;
}

SoundTransformObject* soundTransformFromXform(Toplevel* toplevel, const player::SoundXform& x) {
    auto* core = static_cast<player::PlayerQvmCore*>(toplevel->core());
    ClassClosure* cls = core->playerClass(toplevel, "vantel.media:SoundTransform");
    if (!cls)
        toplevel->raiseOfClassIndex(Toplevel::kClassReferenceError, kVariableNotDefinedError,
                                    core->internStaticLatin1("vantel.media:SoundTransform"));
    Atom argv[1] = {nullObjectAtom};
    auto* t = static_cast<SoundTransformObject*>(QvmCore::atomToScriptObject(cls->construct(0, argv)));
    t->volume = x.volume / 100.0;
    t->leftToLeft = x.leftToLeft / 100.0;
    t->rightToLeft = x.rightToLeft / 100.0;
    t->leftToRight = x.leftToRight / 100.0;
    t->rightToRight = x.rightToRight / 100.0;
    return t;
}

} // namespace qvmplus
