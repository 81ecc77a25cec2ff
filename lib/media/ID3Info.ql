package vantel.media {
    // The ID3 data of an MP3 sound, made fresh by Sound.id3 on each read;
    // further properties carry the frames by their ids.
    public final dynamic class ID3Info {
        public var songName: String;
        public var artist: String;
        public var album: String;
        public var year: String;
        public var comment: String;
        public var genre: String;
        public var track: String;

        public function ID3Info() {
        }
    }
}
