// Workers on a device that runs none: both isSupported answers are false,
// the domain makes and lists no workers, the current worker is the
// primordial one with no state or shared properties, a channel carries
// nothing, and Mutex and Condition refuse construction.
package {
    import vantel.concurrent.Condition;
    import vantel.concurrent.Mutex;
    import vantel.display.Sprite;
    import vantel.utils.getQualifiedClassName;
    import vantel.events.Event;
    import vantel.system.MessageChannel;
    import vantel.system.MessageChannelState;
    import vantel.system.Worker;
    import vantel.system.WorkerDomain;
    import vantel.system.WorkerState;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        public function Main() {
            trace("Worker.isSupported " + Worker.isSupported + ", WorkerDomain.isSupported " + WorkerDomain.isSupported);
            var domain: WorkerDomain = WorkerDomain.current;
            trace("domain current " + (domain != null) + ", same twice " + (domain === WorkerDomain.current));
            var bytes: ByteArray = new ByteArray();
            bytes.writeUTFBytes("not a block");
            attempt("createWorker(bytes)", function (): void { trace("  worker " + domain.createWorker(bytes)); });
            attempt("createWorker(null, true)", function (): void { trace("  worker " + domain.createWorker(null, true)); });
            trace("listWorkers " + domain.listWorkers());

            var current: Worker = Worker.current;
            trace("current " + (current != null) + ", same twice " + (current === Worker.current) + ", primordial " +
                  current.isPrimordial + ", state " + current.state + ", terminate " + current.terminate());
            current.setSharedProperty("k", 5);
            var shared: * = current.getSharedProperty("k");
            trace("shared k undefined " + (shared === undefined));
            trace("channel to itself " + current.createMessageChannel(current));
            attempt("start", function (): void { current.start(); });
            var listener: Function = function (e: Event): void { trace("worker event " + e.type); };
            current.addEventListener(Event.WORKER_STATE, listener);
            trace("worker listener kept " + current.hasEventListener(Event.WORKER_STATE));
            current.removeEventListener(Event.WORKER_STATE, listener);

            trace("WorkerState " + WorkerState.NEW + " " + WorkerState.RUNNING + " " + WorkerState.TERMINATED +
                  "; MessageChannelState " + MessageChannelState.OPEN + " " + MessageChannelState.CLOSING + " " +
                  MessageChannelState.CLOSED);

            var channel: MessageChannel = new MessageChannel();
            trace("channel " + String(channel) + ", state " + channel.state + ", available " + channel.messageAvailable);
            channel.send("x");
            channel.send("y", 3);
            var received: * = channel.receive(true);
            trace("received undefined " + (received === undefined));
            channel.addEventListener(Event.CHANNEL_MESSAGE, listener, true);
            trace("capture listener kept " + channel.hasEventListener(Event.CHANNEL_MESSAGE));
            attempt("remove with capture", function (): void {
                channel.removeEventListener(Event.CHANNEL_MESSAGE, listener, true);
            });
            channel.close();
            trace("closed: " + channel.toString() + ", state " + channel.state);

            trace("Mutex.isSupported " + Mutex.isSupported + ", Condition.isSupported " + Condition.isSupported);
            attempt("new Mutex()", function (): void { new Mutex(); });
            attempt("new Condition(null)", function (): void { new Condition(null); });
        }

        private static function attempt(what: String, body: Function): void {
            try {
                body();
                trace(what + ": no error");
            } catch (e: Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }
    }
}
