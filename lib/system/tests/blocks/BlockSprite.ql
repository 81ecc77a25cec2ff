// A stand-in for the display API's Sprite, which the player library does
// not have yet: the root's class is checked against the domain's Sprite.
package vantel.display {
    public class Sprite {
        public function Sprite() {}
    }
}
