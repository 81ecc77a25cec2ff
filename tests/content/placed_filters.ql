// The filter list and blend mode of a place tag: the timeline's square
// carries a blur and a glow, read into filter objects script sees with the
// settings stored in the tag, drawn around the square (its glow shows left
// of it in the frame), and the blend mode stored behind the list is read.
package {
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.filters.BlurFilter;
    import vantel.filters.GlowFilter;

    public class Main extends Sprite {
        public var placed: Shape;

        public function Main() {
            var list: Array = placed.filters;
            trace("filters: " + list.length);
            var blur: BlurFilter = list[0] as BlurFilter;
            trace("blur: " + blur.blurX + " " + blur.blurY + " quality " + blur.quality);
            var glow: GlowFilter = list[1] as GlowFilter;
            trace("glow: " + glow.color.toString(16) + " alpha " + glow.alpha + " blur " + glow.blurX + " " +
                  glow.blurY + " strength " + glow.strength + " quality " + glow.quality + " inner " +
                  glow.inner + " knockout " + glow.knockout);
            trace("blend: " + placed.blendMode);
        }
    }
}
