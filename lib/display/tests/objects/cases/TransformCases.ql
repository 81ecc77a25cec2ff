package {
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.display.Stage;
    import vantel.geom.ColorTransform;
    import vantel.geom.Matrix;
    import vantel.geom.Matrix3D;
    import vantel.geom.PerspectiveProjection;
    import vantel.geom.Point;
    import vantel.geom.Vector3D;

    public class TransformCases {
        public static var theStage: Stage;

        static function attempt(label: String, f: Function): void {
            try {
                f();
                trace(label + ": no error");
            } catch (e: Error) {
                trace(label + ": " + e.errorID + " " + e.name);
            }
        }

        static function rounded(p: Point): String {
            return "(" + Math.round(p.x * 1000) / 1000 + ", " + Math.round(p.y * 1000) / 1000 + ")";
        }

        public static function main(): void {
            // The concatenated forms run through the parents and the view.
            var parent: Sprite = new Sprite();
            theStage.addChild(parent);
            parent.x = 100;
            parent.scaleX = 2;
            parent.alpha = 0.5;
            var child: Shape = new Shape();
            parent.addChild(child);
            child.x = 10;
            child.y = 5;
            child.transform.colorTransform = new ColorTransform(0.5, 1, 1, 1, 10, 0, 0, 0);
            var m: Matrix = child.transform.concatenatedMatrix;
            trace("concatenatedMatrix " + [m.a, m.b, m.c, m.d, m.tx, m.ty].map(
                function (v: Number, ...rest): Number { return Math.round(v * 1e6) / 1e6; }));
            trace("concatenatedColorTransform " + child.transform.concatenatedColorTransform);
            child.graphics.beginFill(0xFF0000);
            child.graphics.drawRect(0, 0, 10.5, 20);
            trace("pixelBounds " + child.transform.pixelBounds);

            // Points of 3D objects through the projection of their container.
            var scene: Sprite = new Sprite();
            theStage.addChild(scene);
            trace("no projection " + scene.transform.perspectiveProjection);
            scene.transform.perspectiveProjection = new PerspectiveProjection();
            var projection: PerspectiveProjection = scene.transform.perspectiveProjection;
            trace("projection fieldOfView " + projection.fieldOfView + " centre " + projection.projectionCenter);
            var card: Sprite = new Sprite();
            scene.addChild(card);
            card.x = 100;
            card.y = 50;
            attempt("globalToLocal3D of a 2D object", function (): void { card.globalToLocal3D(new Point(1, 2)); });
            attempt("local3DToGlobal null", function (): void { card.local3DToGlobal(null); });
            trace("z 0 " + rounded(card.local3DToGlobal(new Vector3D(10, 0, 0))));
            trace("the call made it 3D: matrix " + card.transform.matrix + " position " + card.transform.matrix3D.position);
            trace("z 100 " + rounded(card.local3DToGlobal(new Vector3D(10, 0, 100))));
            trace("at the centre, z 100 " + rounded(card.local3DToGlobal(new Vector3D(150, 200, 100))));
            card.transform.matrix3D.appendRotation(90, Vector3D.Z_AXIS, new Vector3D(100, 50, 0));
            trace("turned 90 degrees " + rounded(card.local3DToGlobal(new Vector3D(10, 0, 0))));
            trace("globalToLocal3D " + card.globalToLocal3D(new Point(3, 4)));
            projection.fieldOfView = 90;
            scene.transform.perspectiveProjection = projection;
            trace("wider view, z 100 " + rounded(card.local3DToGlobal(new Vector3D(10, 0, 100))));
            scene.transform.perspectiveProjection = null;
            trace("projection removed " + scene.transform.perspectiveProjection + ", point " +
                  rounded(card.local3DToGlobal(new Vector3D(10, 0, 0))));

            // Between two 3D objects every object is 3D.
            var outer: Sprite = new Sprite();
            var middle: Sprite = new Sprite();
            var inner: Sprite = new Sprite();
            theStage.addChild(outer);
            outer.addChild(middle);
            middle.addChild(inner);
            middle.x = 20;
            inner.y = 3;
            inner.scaleX = 2;
            outer.transform.matrix3D = new Matrix3D();
            inner.transform.matrix = null;
            trace("middle is 3D " + (middle.transform.matrix == null));
            trace("inner relative to outer " + inner.transform.getRelativeMatrix3D(outer).rawData);
        }
    }
}
