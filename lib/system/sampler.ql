// What the VM's sampler recorded, as script objects, for trusted content:
// stack samples, new and deleted objects with their stacks, and the
// sampler's controls. Untrusted callers get the neutral answers (undefined,
// null, -1 or nothing). setSamplerCallback hands its function to the
// sampler, which never calls it: the sample buffer is not drained by a
// callback here.
package vantel.sampler {
    public final class StackFrame {
        public const name: String = null;
        public const file: String = null;
        public const line: uint = 0;
        public const scriptID: Number = 0;

        public function StackFrame() {}

        public function toString(): String {
            var text: String = name + "()";
            if (file != null && file.length > 0) text += "[" + file + ":" + line + "]";
            return text;
        }
    }

    public class Sample {
        public const time: Number = 0;
        public const stack: Array = null;

        public function Sample() {}
    }

    [native(cls="NewObjectSampleClass", instance="NewObjectSampleObject", methods="auto")]
    public final class NewObjectSample extends Sample {
        public const id: Number = 0;
        public const type: Class = null;

        public function NewObjectSample() {}

        public native function get object(): *;
        public native function get size(): Number;
    }

    public final class DeleteObjectSample extends Sample {
        public const id: Number = 0;
        public const size: Number = 0;

        public function DeleteObjectSample() {}
    }

    internal final class ClassFactory {
        public static const StackFrameClass: Class = StackFrame;
        public static const SampleClass: Class = Sample;
        public static const DeleteObjectSampleClass: Class = DeleteObjectSample;
        public static const NewObjectSampleClass: Class = NewObjectSample;
    }

    [native("::player::SamplerScript::clearSamples")]
    public native function clearSamples(): void;
    [native("::player::SamplerScript::startSampling")]
    public native function startSampling(): void;
    [native("::player::SamplerScript::stopSampling")]
    public native function stopSampling(): void;
    [native("::player::SamplerScript::pauseSampling")]
    public native function pauseSampling(): void;
    [native("::player::SamplerScript::sampleInternalAllocs")]
    public native function sampleInternalAllocs(on: Boolean): void;
    [native("::player::SamplerScript::_setSamplerCallback")]
    internal native function _setSamplerCallback(callback: Function): void;
    [native("::player::SamplerScript::getSize")]
    public native function getSize(value: *): Number;
    [native("::player::SamplerScript::getMemberNames")]
    public native function getMemberNames(object: Object, instanceNames: Boolean = false): Object;
    [native("::player::SamplerScript::_getSamples")]
    internal native function _getSamples(factory: Class): Object;
    [native("::player::SamplerScript::getSampleCount")]
    public native function getSampleCount(): Number;
    [native("::player::SamplerScript::_getInvocationCount")]
    internal native function _getInvocationCount(object: Object, name: QName, kind: uint): Number;
    [native("::player::SamplerScript::isGetterSetter")]
    public native function isGetterSetter(object: Object, name: QName): Boolean;
    [native("::player::SamplerScript::getLexicalScopes")]
    public native function getLexicalScopes(closure: Function): Array;
    [native("::player::SamplerScript::getSavedThis")]
    public native function getSavedThis(closure: Function): Object;
    [native("::player::SamplerScript::getMasterString")]
    public native function getMasterString(text: String): String;

    public function getSamples(): Object {
        return _getSamples(ClassFactory);
    }
    public function getInvocationCount(object: Object, name: QName): Number {
        return _getInvocationCount(object, name, 0);
    }
    public function getGetterInvocationCount(object: Object, name: QName): Number {
        return _getInvocationCount(object, name, 1);
    }
    public function getSetterInvocationCount(object: Object, name: QName): Number {
        return _getInvocationCount(object, name, 2);
    }

    // The sampler would call the wrapper, which answers false instead of
    // letting an error of f escape.
    public function setSamplerCallback(f: Function): void {
        var wrapper: * = undefined;
        if (f == null) {
            _setSamplerCallback(null);
            return;
        }
        wrapper = function (): Boolean {
            var ret: Boolean = true;
            try {
                f();
            } catch (e: *) {
                ret = false;
            }
            return ret;
        };
        _setSamplerCallback(wrapper);
    }
}
