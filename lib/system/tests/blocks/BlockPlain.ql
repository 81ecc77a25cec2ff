package {
    // A class that is no Sprite.
    public class BlockPlain {}
}
