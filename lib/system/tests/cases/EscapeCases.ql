package {
    import vantel.utils.escapeMultiByte;
    import vantel.utils.unescapeMultiByte;

    public class EscapeCases {
        public static function main(): void {
            trace(escapeMultiByte(" "), escapeMultiByte("-_."), escapeMultiByte("aZ09"), escapeMultiByte(null));
            trace(escapeMultiByte("é€"), escapeMultiByte("~*+/"));
            var broken: Array = ["%41%42c", "%zz1", "%4zx", "xy%", "xy%4", "%41%00%42x", "%%41", "%c3%a9!", "%E2%82%AC"];
            for each (var s: String in broken) trace("[" + unescapeMultiByte(s) + "]");
            trace(unescapeMultiByte(null), unescapeMultiByte(escapeMultiByte("Grüße, 日本")));
        }
    }
}
