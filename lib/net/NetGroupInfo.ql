package vantel.net {
    // A snapshot of a group's posting, routing and replication rates, made by
    // NetGroup's info getter.
    public final class NetGroupInfo {
        private var m_postingSendDataBytesPerSecond: Number;
        private var m_postingSendControlBytesPerSecond: Number;
        private var m_postingReceiveDataBytesPerSecond: Number;
        private var m_postingReceiveControlBytesPerSecond: Number;
        private var m_routingSendBytesPerSecond: Number;
        private var m_routingReceiveBytesPerSecond: Number;
        private var m_objectReplicationSendBytesPerSecond: Number;
        private var m_objectReplicationReceiveBytesPerSecond: Number;

        public function NetGroupInfo(postingSendDataBytesPerSecond: Number, postingSendControlBytesPerSecond: Number, postingReceiveDataBytesPerSecond: Number, postingReceiveControlBytesPerSecond: Number, routingSendBytesPerSecond: Number, routingReceiveBytesPerSecond: Number, objectReplicationSendBytesPerSecond: Number, objectReplicationReceiveBytesPerSecond: Number) {
            m_postingSendDataBytesPerSecond = postingSendDataBytesPerSecond;
            m_postingSendControlBytesPerSecond = postingSendControlBytesPerSecond;
            m_postingReceiveDataBytesPerSecond = postingReceiveDataBytesPerSecond;
            m_postingReceiveControlBytesPerSecond = postingReceiveControlBytesPerSecond;
            m_routingSendBytesPerSecond = routingSendBytesPerSecond;
            m_routingReceiveBytesPerSecond = routingReceiveBytesPerSecond;
            m_objectReplicationSendBytesPerSecond = objectReplicationSendBytesPerSecond;
            m_objectReplicationReceiveBytesPerSecond = objectReplicationReceiveBytesPerSecond;
            super();
        }

        public function get postingSendDataBytesPerSecond(): Number {
            return m_postingSendDataBytesPerSecond;
        }
        public function get postingSendControlBytesPerSecond(): Number {
            return m_postingSendControlBytesPerSecond;
        }
        public function get postingReceiveDataBytesPerSecond(): Number {
            return m_postingReceiveDataBytesPerSecond;
        }
        public function get postingReceiveControlBytesPerSecond(): Number {
            return m_postingReceiveControlBytesPerSecond;
        }
        public function get routingSendBytesPerSecond(): Number {
            return m_routingSendBytesPerSecond;
        }
        public function get routingReceiveBytesPerSecond(): Number {
            return m_routingReceiveBytesPerSecond;
        }
        public function get objectReplicationSendBytesPerSecond(): Number {
            return m_objectReplicationSendBytesPerSecond;
        }
        public function get objectReplicationReceiveBytesPerSecond(): Number {
            return m_objectReplicationReceiveBytesPerSecond;
        }

        public function toString(): String {
            return "postingSendDataBytesPerSecond=" + m_postingSendDataBytesPerSecond
                + " postingSendControlBytesPerSecond=" + m_postingSendControlBytesPerSecond
                + " postingReceiveDataBytesPerSecond=" + m_postingReceiveDataBytesPerSecond
                + " postingReceiveControlBytesPerSecond=" + m_postingReceiveControlBytesPerSecond
                + " routingSendBytesPerSecond=" + m_routingSendBytesPerSecond
                + " routingReceiveBytesPerSecond=" + m_routingReceiveBytesPerSecond
                + " objectReplicationSendBytesPerSecond=" + m_objectReplicationSendBytesPerSecond
                + " objectReplicationReceiveBytesPerSecond=" + m_objectReplicationReceiveBytesPerSecond;
        }
    }
}
