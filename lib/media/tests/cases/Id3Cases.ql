package {
    import vantel.events.Event;
    import vantel.events.ProgressEvent;
    import vantel.media.ID3Info;
    import vantel.media.Sound;
    import vantel.utils.ByteArray;

    public class Id3Cases {
        private static function syncsafe(b: ByteArray, v: int): void {
            b.writeByte((v >> 21) & 127);
            b.writeByte((v >> 14) & 127);
            b.writeByte((v >> 7) & 127);
            b.writeByte(v & 127);
        }

        private static function textFrame(id: String, body: ByteArray): ByteArray {
            var f: ByteArray = new ByteArray();
            f.writeUTFBytes(id);
            f.writeUnsignedInt(body.length);
            f.writeShort(0);
            f.writeBytes(body);
            return f;
        }

        private static function latin1(s: String, description: String = null, language: Boolean = false): ByteArray {
            var b: ByteArray = new ByteArray();
            b.writeByte(0);
            if (language) b.writeUTFBytes("eng");
            if (description != null) {
                b.writeUTFBytes(description);
                b.writeByte(0);
            }
            b.writeUTFBytes(s);
            return b;
        }

        private static function v2Tag(): ByteArray {
            var frames: ByteArray = new ByteArray();
            frames.writeBytes(textFrame("TIT2", latin1("Title")));
            frames.writeBytes(textFrame("TPE1", latin1("Artist")));
            frames.writeBytes(textFrame("TXXX", latin1("value", "key")));
            frames.writeBytes(textFrame("COMM", latin1("first", "", true)));
            frames.writeBytes(textFrame("COMM", latin1("second", "d", true)));
            var tag: ByteArray = new ByteArray();
            tag.writeUTFBytes("ID3");
            tag.writeByte(3);
            tag.writeByte(0);
            tag.writeByte(0);
            syncsafe(tag, frames.length + 10);
            tag.writeBytes(frames);
            for (var i: int = 0; i < 10; i++) tag.writeByte(0);
            return tag;
        }

        // Two MPEG-1 layer 3 frames at 44.1 kHz, 128 kbit/s (417 bytes each).
        private static function frames(b: ByteArray): void {
            for (var n: int = 0; n < 2; n++) {
                b.writeByte(0xFF);
                b.writeByte(0xFB);
                b.writeByte(0x90);
                b.writeByte(0x64);
                for (var i: int = 4; i < 417; i++) b.writeByte(0);
            }
        }

        private static function field(b: ByteArray, s: String, width: int): void {
            b.writeUTFBytes(s);
            for (var i: int = s.length; i < width; i++) b.writeByte(0);
        }

        private static function v1Tag(b: ByteArray, comment: String, trackByte: int, track: int): void {
            b.writeUTFBytes("TAG");
            field(b, "Old title  ", 30);
            field(b, "Old artist", 30);
            field(b, "Album\t", 30);
            field(b, "1999", 4);
            field(b, comment, 28);
            b.writeByte(trackByte);
            b.writeByte(track);
            b.writeByte(12);
        }

        // Traces each event the sound raises as "event TYPE", progress with
        // its counts, and whether the sound is the target.
        private static function listen(s: Sound): Sound {
            var heard: Function = function (e: Event): void {
                var line: String = "event " + e.type;
                if (e is ProgressEvent)
                    line += " " + ProgressEvent(e).bytesLoaded + "/" + ProgressEvent(e).bytesTotal;
                if (e.target != s || e.currentTarget != s || e.eventPhase != 2) line += " (elsewhere)";
                trace(line);
            };
            for each (var type: String in ["open", "progress", "id3", "complete"])
                s.addEventListener(type, heard);
            return s;
        }

        private static function show(s: Sound): void {
            var i: ID3Info = s.id3;
            trace("id3", i.songName, i.artist, i.album, i.year, i.comment, i.genre, i.track);
            for each (var id: String in ["TIT2", "TPE1", "TXXX", "COMM"])
                if (i.hasOwnProperty(id)) trace(" ", id, i[id]);
        }

        public static function main(): void {
            var all: ByteArray = v2Tag();
            frames(all);
            v1Tag(all, "A comment of 28 characters!!", 0, 7);
            all.position = 0;
            var s: Sound = listen(new Sound());
            s.loadCompressedDataFromByteArray(all, all.length);
            trace("length", s.length, "loaded", s.bytesLoaded, s.bytesTotal);
            show(s);
            trace("fresh", s.id3 != s.id3);

            // ID3v1.0: byte 125 is text, the comment has 30 characters and no track.
            var old: ByteArray = new ByteArray();
            frames(old);
            v1Tag(old, "Thirty characters of comment", 46, 33);
            old.position = 0;
            var t: Sound = listen(new Sound());
            t.loadCompressedDataFromByteArray(old, old.length);
            show(t);

            // Without MPEG frames there is no MP3 sound, and no tags are read.
            var none: ByteArray = v2Tag();
            none.position = 0;
            var u: Sound = listen(new Sound());
            u.loadCompressedDataFromByteArray(none, none.length);
            show(u);
        }
    }
}
