package vantel.net {
    // A snapshot of a group stream's traffic with its peers, the server and IP
    // multicast, made by NetStream's multicastInfo getter.
    public final class NetStreamMulticastInfo {
        private var m_sendDataBytesPerSecond: Number;
        private var m_sendControlBytesPerSecond: Number;
        private var m_receiveDataBytesPerSecond: Number;
        private var m_receiveControlBytesPerSecond: Number;
        private var m_bytesPushedToPeers: Number;
        private var m_fragmentsPushedToPeers: Number;
        private var m_bytesRequestedByPeers: Number;
        private var m_fragmentsRequestedByPeers: Number;
        private var m_bytesPushedFromPeers: Number;
        private var m_fragmentsPushedFromPeers: Number;
        private var m_bytesRequestedFromPeers: Number;
        private var m_fragmentsRequestedFromPeers: Number;
        private var m_sendControlBytesPerSecondToServer: Number;
        private var m_receiveDataBytesPerSecondFromServer: Number;
        private var m_bytesReceivedFromServer: Number;
        private var m_fragmentsReceivedFromServer: Number;
        private var m_receiveDataBytesPerSecondFromIPMulticast: Number;
        private var m_bytesReceivedFromIPMulticast: Number;
        private var m_fragmentsReceivedFromIPMulticast: Number;

        public function NetStreamMulticastInfo(sendDataBytesPerSecond: Number, sendControlBytesPerSecond: Number, receiveDataBytesPerSecond: Number, receiveControlBytesPerSecond: Number, bytesPushedToPeers: Number, fragmentsPushedToPeers: Number, bytesRequestedByPeers: Number, fragmentsRequestedByPeers: Number, bytesPushedFromPeers: Number, fragmentsPushedFromPeers: Number, bytesRequestedFromPeers: Number, fragmentsRequestedFromPeers: Number, sendControlBytesPerSecondToServer: Number, receiveDataBytesPerSecondFromServer: Number, bytesReceivedFromServer: Number, fragmentsReceivedFromServer: Number, receiveDataBytesPerSecondFromIPMulticast: Number, bytesReceivedFromIPMulticast: Number, fragmentsReceivedFromIPMulticast: Number) {
            m_sendDataBytesPerSecond = sendDataBytesPerSecond;
            m_sendControlBytesPerSecond = sendControlBytesPerSecond;
            m_receiveDataBytesPerSecond = receiveDataBytesPerSecond;
            m_receiveControlBytesPerSecond = receiveControlBytesPerSecond;
            m_bytesPushedToPeers = bytesPushedToPeers;
            m_fragmentsPushedToPeers = fragmentsPushedToPeers;
            m_bytesRequestedByPeers = bytesRequestedByPeers;
            m_fragmentsRequestedByPeers = fragmentsRequestedByPeers;
            m_bytesPushedFromPeers = bytesPushedFromPeers;
            m_fragmentsPushedFromPeers = fragmentsPushedFromPeers;
            m_bytesRequestedFromPeers = bytesRequestedFromPeers;
            m_fragmentsRequestedFromPeers = fragmentsRequestedFromPeers;
            m_sendControlBytesPerSecondToServer = sendControlBytesPerSecondToServer;
            m_receiveDataBytesPerSecondFromServer = receiveDataBytesPerSecondFromServer;
            m_bytesReceivedFromServer = bytesReceivedFromServer;
            m_fragmentsReceivedFromServer = fragmentsReceivedFromServer;
            m_receiveDataBytesPerSecondFromIPMulticast = receiveDataBytesPerSecondFromIPMulticast;
            m_bytesReceivedFromIPMulticast = bytesReceivedFromIPMulticast;
            m_fragmentsReceivedFromIPMulticast = fragmentsReceivedFromIPMulticast;
            super();
        }

        public function get sendDataBytesPerSecond(): Number {
            return m_sendDataBytesPerSecond;
        }
        public function get sendControlBytesPerSecond(): Number {
            return m_sendControlBytesPerSecond;
        }
        public function get receiveDataBytesPerSecond(): Number {
            return m_receiveDataBytesPerSecond;
        }
        public function get receiveControlBytesPerSecond(): Number {
            return m_receiveControlBytesPerSecond;
        }
        public function get bytesPushedToPeers(): Number {
            return m_bytesPushedToPeers;
        }
        public function get fragmentsPushedToPeers(): Number {
            return m_fragmentsPushedToPeers;
        }
        public function get bytesRequestedByPeers(): Number {
            return m_bytesRequestedByPeers;
        }
        public function get fragmentsRequestedByPeers(): Number {
            return m_fragmentsRequestedByPeers;
        }
        public function get bytesPushedFromPeers(): Number {
            return m_bytesPushedFromPeers;
        }
        public function get fragmentsPushedFromPeers(): Number {
            return m_fragmentsPushedFromPeers;
        }
        public function get bytesRequestedFromPeers(): Number {
            return m_bytesRequestedFromPeers;
        }
        public function get fragmentsRequestedFromPeers(): Number {
            return m_fragmentsRequestedFromPeers;
        }
        public function get sendControlBytesPerSecondToServer(): Number {
            return m_sendControlBytesPerSecondToServer;
        }
        public function get receiveDataBytesPerSecondFromServer(): Number {
            return m_receiveDataBytesPerSecondFromServer;
        }
        public function get bytesReceivedFromServer(): Number {
            return m_bytesReceivedFromServer;
        }
        public function get fragmentsReceivedFromServer(): Number {
            return m_fragmentsReceivedFromServer;
        }
        public function get receiveDataBytesPerSecondFromIPMulticast(): Number {
            return m_receiveDataBytesPerSecondFromIPMulticast;
        }
        public function get bytesReceivedFromIPMulticast(): Number {
            return m_bytesReceivedFromIPMulticast;
        }
        public function get fragmentsReceivedFromIPMulticast(): Number {
            return m_fragmentsReceivedFromIPMulticast;
        }

        public function toString(): String {
            return "sendDataBytesPerSecond=" + m_sendDataBytesPerSecond
                + " sendControlBytesPerSecond=" + m_sendControlBytesPerSecond
                + " receiveDataBytesPerSecond=" + m_receiveDataBytesPerSecond
                + " receiveControlBytesPerSecond=" + m_receiveControlBytesPerSecond
                + " bytesPushedToPeers=" + m_bytesPushedToPeers
                + " fragmentsPushedToPeers=" + m_fragmentsPushedToPeers
                + " bytesRequestedByPeers=" + m_bytesRequestedByPeers
                + " fragmentsRequestedByPeers=" + m_fragmentsRequestedByPeers
                + " bytesPushedFromPeers=" + m_bytesPushedFromPeers
                + " fragmentsPushedFromPeers=" + m_fragmentsPushedFromPeers
                + " bytesRequestedFromPeers=" + m_bytesRequestedFromPeers
                + " fragmentsRequestedFromPeers=" + m_fragmentsRequestedFromPeers
                + " sendControlBytesPerSecondToServer=" + m_sendControlBytesPerSecondToServer
                + " receiveDataBytesPerSecondFromServer=" + m_receiveDataBytesPerSecondFromServer
                + " bytesReceivedFromServer=" + m_bytesReceivedFromServer
                + " fragmentsReceivedFromServer=" + m_fragmentsReceivedFromServer
                + " receiveDataBytesPerSecondFromIPMulticast=" + m_receiveDataBytesPerSecondFromIPMulticast
                + " bytesReceivedFromIPMulticast=" + m_bytesReceivedFromIPMulticast
                + " fragmentsReceivedFromIPMulticast=" + m_fragmentsReceivedFromIPMulticast;
        }
    }
}
