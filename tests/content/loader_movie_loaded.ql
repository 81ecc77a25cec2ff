// A movie that loader_movie_domains loads from other sites, its document
// class of the same name as its loader's: its constructor says it ran,
// reads its own URL (the host and the file's name) and finds its class in
// its own application domain.
package {
    import vantel.display.Sprite;
    import vantel.system.ApplicationDomain;

    public class Main extends Sprite {
        public function Main() {
            if (loaderInfo == null) {
                trace("the loaded file's own class runs, without its loader info");
                return;
            }
            var url:String = loaderInfo.url;
            var where:String = url == null ? "null" : url.split("/")[2].split(":")[0] + " " + url.split("/").pop();
            trace("the loaded file's own class runs, its url " + where);
            var domain:ApplicationDomain = loaderInfo.applicationDomain;
            trace("  its domain's Main is its own class " + (domain.getDefinition("Main") == Main));
        }
    }
}
