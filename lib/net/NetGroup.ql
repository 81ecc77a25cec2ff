package vantel.net {
    import vantel.events.EventDispatcher;
    import vantel.events.NetStatusEvent;

    // Membership of a peer-to-peer group on a connection. Nothing is kept
    // here: the members forward to the group's handler through invoke with
    // its operation codes; the object indices of the have and want methods
    // are checked first.
    [native(cls="NetGroupClass", instance="NetGroupObject", gc="exact", methods="auto")]
    public class NetGroup extends EventDispatcher {
        // ---- Operation codes of the group's handler
        private static const kClose: uint = 0;
        private static const kPost: uint = 344;
        private static const kSendToNearest: uint = 345;
        private static const kSendToNeighbor: uint = 346;
        private static const kGetReceiveMode: uint = 347;
        private static const kSetReceiveMode: uint = 348;
        private static const kGetEstimatedMemberCount: uint = 349;
        private static const kGetNeighborCount: uint = 350;
        private static const kGetLocalCoverageFrom: uint = 353;
        private static const kGetLocalCoverageTo: uint = 354;
        private static const kGetReplicationStrategy: uint = 355;
        private static const kSetReplicationStrategy: uint = 356;
        private static const kUpdateHaveBlocks: uint = 357;
        private static const kUpdateWantBlocks: uint = 358;
        private static const kWriteRequestedBlock: uint = 359;
        private static const kDenyRequestedBlock: uint = 360;
        private static const kAddNeighbor: uint = 361;
        private static const kAddMemberHint: uint = 362;

        // The largest object index: 2^53.
        private static const kMaxIndex: Number = 9007199254740992;

        public function NetGroup(connection: NetConnection, groupspec: String) {
            super();
            ctor(connection, groupspec);
        }

        public function close(): void {
            invoke(kClose);
        }

        public function get replicationStrategy(): String {
            return toText(invoke(kGetReplicationStrategy));
        }
        public function set replicationStrategy(value: String): void {
            invoke(kSetReplicationStrategy, value);
        }

        public function addHaveObjects(startIndex: Number, endIndex: Number): void {
            checkRange(startIndex, endIndex);
            invoke(kUpdateHaveBlocks, true, startIndex, endIndex);
        }
        public function removeHaveObjects(startIndex: Number, endIndex: Number): void {
            checkRange(startIndex, endIndex);
            invoke(kUpdateHaveBlocks, false, startIndex, endIndex);
        }
        public function addWantObjects(startIndex: Number, endIndex: Number): void {
            checkRange(startIndex, endIndex);
            invoke(kUpdateWantBlocks, true, startIndex, endIndex);
        }
        public function removeWantObjects(startIndex: Number, endIndex: Number): void {
            checkRange(startIndex, endIndex);
            invoke(kUpdateWantBlocks, false, startIndex, endIndex);
        }

        public function writeRequestedObject(requestID: int, object: Object): void {
            invoke(kWriteRequestedBlock, requestID, object);
        }
        public function denyRequestedObject(requestID: int): void {
            invoke(kDenyRequestedBlock, requestID);
        }

        public function get estimatedMemberCount(): Number {
            return Number(invoke(kGetEstimatedMemberCount));
        }
        public function get neighborCount(): Number {
            return Number(invoke(kGetNeighborCount));
        }

        public function get receiveMode(): String {
            return toText(invoke(kGetReceiveMode));
        }
        public function set receiveMode(mode: String): void {
            invoke(kSetReceiveMode, mode);
        }

        public function post(message: Object): String {
            return toText(invoke(kPost, message));
        }
        public function sendToNearest(message: Object, groupAddress: String): String {
            return toText(invoke(kSendToNearest, message, groupAddress, null, null));
        }
        public function sendToNeighbor(message: Object, sendMode: String): String {
            return toText(invoke(kSendToNeighbor, message, sendMode));
        }
        public function sendToAllNeighbors(message: Object): String {
            return toText(invoke(kSendToNeighbor, message, "allNeighbors"));
        }

        public function addNeighbor(peerID: String): Boolean {
            return Boolean(invoke(kAddNeighbor, peerID));
        }
        public function addMemberHint(peerID: String): Boolean {
            return Boolean(invoke(kAddMemberHint, peerID));
        }

        public native function get info(): NetGroupInfo;
        public native function get localCoverageFrom(): String;
        public native function get localCoverageTo(): String;
        public native function convertPeerIDToGroupAddress(peerID: String): String;

        private function onStatus(info: *): void {
            dispatchEvent(new NetStatusEvent("status", false, false, Object(info)));
        }

        // Each bound fails with 2006 in this order; NaN passes, and a start
        // above the end is the handler's business.
        private static function checkRange(startIndex: Number, endIndex: Number): void {
            if (startIndex < 0 || startIndex > kMaxIndex || endIndex < 0 || endIndex > kMaxIndex)
                Error.throwError(RangeError, 2006);
        }

        // null and undefined stay null.
        private static function toText(value: *): String {
            return value == null ? null : String(value);
        }

        private native function ctor(connection: NetConnection, groupspec: String): void;
        private native function invoke(code: uint, ...rest): *;
    }
}
