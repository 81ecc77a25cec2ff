// The movie that loader_allow_domain loads from another site: it allows
// its loader's host by name, reads the children of its loader's stage and
// adds a child once it is on the stage.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.system.Security;

    public class Main extends Sprite {
        public function Main() {
            Security.allowDomain("127.0.0.1");
            var first:Sprite = new Sprite();
            first.name = "first";
            addChild(first);
            addEventListener(Event.ADDED_TO_STAGE, function(e:Event):void {
                var later:Sprite = new Sprite();
                later.name = "later";
                addChild(later);
                try {
                    trace("the loaded movie reaches the stage's children: " + stage.numChildren);
                } catch (e:Error) {
                    trace("the loaded movie reaches the stage's children: " + e.name + " " + e.errorID);
                }
            });
            trace("the loaded movie runs");
        }
    }
}
