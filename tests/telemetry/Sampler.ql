package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.filters.BlurFilter;
    import vantel.profiler.Telemetry;
    import vantel.system.System;
    import vantel.text.TextField;

    // Content that keeps the processor busy in one method for a few
    // milliseconds every frame, repaints a cached sprite on its first
    // frames, later moves a small square across it (the sprite shown again
    // unchanged), shows a text field and a blurred square beside the root
    // timeline's sprite (a square under a mask), and ends when the tool
    // sends "game.quit".
    public class Main extends Sprite {
        private var frame:int = 0;
        private var quitAt:int = -1;
        private var tile:Tile;
        private var mark:Sprite;

        public function Main() {
            Telemetry.registerCommandHandler("game.quit", function(args:Array):Object {
                quitAt = frame;
                return "bye";
            });
            tile = new Tile();
            tile.name = "tile";
            tile.x = 20;
            tile.y = 30;
            tile.cacheAsBitmap = true;
            addChild(tile);
            mark = new Sprite();
            mark.name = "mark";
            mark.graphics.beginFill(0xFF0000);
            mark.graphics.drawRect(0, 0, 10, 10);
            mark.graphics.endFill();
            mark.x = 200;
            addChild(mark);
            var label:TextField = new TextField();
            label.name = "label";
            label.x = 100;
            label.y = 200;
            label.width = 120;
            label.height = 30;
            label.text = "score 0";
            addChild(label);
            var glow:Sprite = new Sprite();
            glow.name = "glow";
            glow.graphics.beginFill(0x00FF00);
            glow.graphics.drawRect(0, 0, 20, 20);
            glow.graphics.endFill();
            glow.x = 400;
            glow.y = 300;
            glow.filters = [new BlurFilter(4, 4, 1)];
            addChild(glow);
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e:Event):void {
            frame++;
            if (frame < 4) tile.paint(frame);
            if (frame == 4 || frame == 5) {
                mark.x = 20 + frame;
                mark.y = 35;
            }
            busyLoop(5);
            if (quitAt >= 0 && frame > quitAt + 2) System.exit(0);
        }

        private function busyLoop(ms:Number):Number {
            var start:Number = new Date().time;
            var sum:Number = 0;
            while (new Date().time - start < ms) sum = step(sum);
            return sum;
        }

        private function step(x:Number):Number {
            return x * 0.5 + 1;
        }
    }
}

import vantel.display.Sprite;

class Tile extends Sprite {
    public function Tile() {
        paint(0);
    }

    public function paint(shade:int):void {
        graphics.clear();
        graphics.beginFill(0x102030 + shade);
        graphics.drawRect(0, 0, 40, 50);
        graphics.endFill();
    }
}
