// The network enumerations: their values, NO_ROUTE with its blank, no
// properties of their own on an instance, and which may be subclassed
// (only NetStreamPlayTransitions; the other five are final, none dynamic).
package {
    import vantel.net.NetStreamPlayTransitions;

    public class MyTransitions extends NetStreamPlayTransitions {
        public static const BOUNCE: String = "bounce";
    }
}

package {
    import vantel.display.Sprite;
    import vantel.net.NetGroupReceiveMode;
    import vantel.net.NetGroupReplicationStrategy;
    import vantel.net.NetGroupSendMode;
    import vantel.net.NetGroupSendResult;
    import vantel.net.NetStreamAppendBytesAction;
    import vantel.net.NetStreamPlayTransitions;
    import vantel.utils.describeType;

    public class Main extends Sprite {
        public function Main() {
            trace("receive modes: " + [NetGroupReceiveMode.EXACT, NetGroupReceiveMode.NEAREST].join(","));
            trace("send modes: " + [NetGroupSendMode.NEXT_INCREASING, NetGroupSendMode.NEXT_DECREASING].join(","));
            trace("send results: [" + [NetGroupSendResult.ERROR, NetGroupSendResult.NO_ROUTE,
                                       NetGroupSendResult.SENT].join("][") + "]");
            trace("NO_ROUTE is \"no route\": " + (NetGroupSendResult.NO_ROUTE == "no route"));
            trace("strategies: " + [NetGroupReplicationStrategy.RAREST_FIRST,
                                    NetGroupReplicationStrategy.LOWEST_FIRST].join(","));
            trace("append actions: " + [NetStreamAppendBytesAction.RESET_BEGIN, NetStreamAppendBytesAction.RESET_SEEK,
                                        NetStreamAppendBytesAction.END_SEQUENCE].join(","));
            trace("transitions: " + [NetStreamPlayTransitions.APPEND, NetStreamPlayTransitions.RESET,
                                     NetStreamPlayTransitions.SWITCH, NetStreamPlayTransitions.SWAP,
                                     NetStreamPlayTransitions.STOP, NetStreamPlayTransitions.RESUME,
                                     NetStreamPlayTransitions.APPEND_AND_WAIT].join(","));
            var instances: Array = [new NetGroupReceiveMode(), new NetGroupSendMode(), new NetGroupSendResult(),
                                    new NetGroupReplicationStrategy(), new NetStreamAppendBytesAction(),
                                    new NetStreamPlayTransitions(), new MyTransitions()];
            for each (var o: Object in instances) {
                var own: Array = [];
                for (var key: String in o) own.push(key);
                var type: XML = describeType(o);
                trace(type.@name + ": final " + type.@isFinal + ", dynamic " + type.@isDynamic + ", own properties " +
                      own.length + ", base " + type.extendsClass[0].@type);
            }
            trace("subclass constant: " + MyTransitions.BOUNCE);
        }
    }
}
