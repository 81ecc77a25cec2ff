// The game's document class: the player constructs it over the content
// file's root timeline, whose symbol table names it and whose bytecode tag
// carries this block's reference. For now it is the entry point alone; the
// tween library, the asset classes and the board, screen and sound logic are
// compiled into this block beside it, and Main then takes MovieClip as its
// base and finds its children through "main_mc".
package {
    public class Main {
        public function Main() {
        }
    }
}
