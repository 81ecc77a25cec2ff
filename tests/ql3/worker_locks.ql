// The worker locks are not available on this platform: both classes say
// so, and constructing either raises its error, a Condition even before it
// looks at its mutex.
package {
    import vantel.concurrent.Mutex;
    import vantel.concurrent.Condition;
    import qvm2.intrinsics.memory.mfence;

    print("isSupported", Mutex.isSupported, Condition.isSupported);
    var made: Array = [
        function (): * { return new Mutex(); },
        function (): * { return new Condition(null); }
    ];
    for each (var make: Function in made) {
        try {
            make();
            print("constructed");
        } catch (e: Error) {
            print(e.errorID, e.name, e.message.indexOf("Error #" + e.errorID) == 0);
        }
    }
    mfence();
    print("fence");
}
