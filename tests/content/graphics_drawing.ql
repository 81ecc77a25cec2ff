// Drawing from script into a sprite's and a shape's Graphics: each object
// makes its Graphics once, script cannot make one, and the drawing reads
// back as graphics data, with the children's under their matrices, nothing
// for a hidden object, and a copy or a clear changing it in a later frame.
package {
    import vantel.display.*;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var shape: Shape;

        public function Main() {
            shape = new Shape();
            trace("same graphics " + (graphics == graphics) + " " + (shape.graphics == shape.graphics) +
                  " shared " + (graphics == shape.graphics));
            try {
                new Graphics();
            } catch (e: Error) {
                trace("new Graphics " + e.errorID);
            }
            graphics.beginFill(0xFF0000);
            graphics.drawRect(0, 0, 10, 10);
            graphics.endFill();
            describe("solid", graphics.readGraphicsData());
            shape.x = 20;
            shape.graphics.lineStyle(1.5, 0x0000FF);
            shape.graphics.moveTo(0, 0);
            shape.graphics.lineTo(5, 0);
            addChild(shape);
            describe("with child", graphics.readGraphicsData());
            describe("alone", graphics.readGraphicsData(false));
            shape.visible = false;
            describe("child hidden", graphics.readGraphicsData());
            shape.visible = true;
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frame++;
            if (frame == 1) {
                shape.graphics.copyFrom(graphics);
                describe("copied", shape.graphics.readGraphicsData());
            } else if (frame == 2) {
                graphics.clear();
                shape.graphics.copyFrom(null);
                describe("cleared", readGraphicsData());
            }
        }

        private function readGraphicsData(): Vector.<IGraphicsData> {
            return graphics.readGraphicsData();
        }

        private static function describe(what: String, data: Vector.<IGraphicsData>): void {
            var line: Array = [];
            for each (var item: Object in data) {
                if (item is GraphicsSolidFill)
                    line.push("solid " + item.color.toString(16) + " " + item.alpha);
                else if (item is GraphicsStroke)
                    line.push("stroke " + item.thickness +
                              (item.fill is GraphicsSolidFill ? " " + item.fill.color.toString(16) : ""));
                else if (item is GraphicsPath)
                    line.push("path " + item.commands.join(",") + " / " + item.data.join(","));
                else if (item is GraphicsEndFill)
                    line.push("end");
                else
                    line.push(String(item));
            }
            trace(what + ": " + line.join(" | "));
        }
    }
}
