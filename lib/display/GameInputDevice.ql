package vantel.ui {
    // A game controller; named as a type by GameInputEvent. Its members
    // come with the game input classes.
    public final class GameInputDevice {
    }
}
