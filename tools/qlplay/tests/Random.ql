package {
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            var values:Array = [];
            for (var i:int = 0; i < 4; i++) values.push(Math.floor(Math.random() * 1000000));
            trace(values.join(" "));
        }
    }
}
