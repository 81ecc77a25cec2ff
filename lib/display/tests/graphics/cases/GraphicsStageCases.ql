package {
    import vantel.display.*;

    // Reading back the nodes of a stage: the root's children under their
    // matrices, hidden ones skipped, and nothing without recursion.
    public class GraphicsStageCases {
        static function describe(what: String, data: Vector.<IGraphicsData>): void {
            var line: Array = [what, data.length];
            for each (var item: Object in data) {
                if (item is GraphicsSolidFill)
                    line.push("solid " + item.color.toString(16));
                else if (item is GraphicsPath)
                    line.push("path " + item.data.join(","));
                else if (item is GraphicsEndFill)
                    line.push("end");
                else
                    line.push(String(item));
            }
            trace(line.join(" | "));
        }

        public static function main(g: Array, stage: Array): int {
            stage[0].beginFill(0xFF0000);
            stage[0].drawRect(0, 0, 2, 2);
            stage[6].beginFill(0x00FF00);
            stage[6].drawRect(0, 0, 1, 1);
            stage[7].beginFill(0x0000FF);
            stage[7].drawRect(0, 0, 3, 3);
            describe("root", stage[8].readGraphicsData());
            describe("root alone", stage[8].readGraphicsData(false));
            describe("moved", stage[6].readGraphicsData());
            describe("hidden", stage[7].readGraphicsData());
            // Copied between nodes of the stage.
            stage[5].copyFrom(stage[0]);
            describe("copy", stage[5].readGraphicsData());
            stage[0].clear();
            describe("cleared", stage[0].readGraphicsData());
            describe("copy kept", stage[5].readGraphicsData());
            return 0;
        }
    }
}
