package {
    import vantel.net.registerClassAlias;
    import vantel.geom.Point;
    import vantel.geom.Rectangle;
    import vantel.utils.describeType;

    public class AliasCases {
        public static function main(): void {
            registerClassAlias("geom.pt", Point);
            var instance: XML = describeType(new Point(1, 2));
            var cls: XML = describeType(Point);
            trace(instance.@name, instance.@alias, cls.@alias, cls.@isStatic);
            var plain: XML = describeType(new Rectangle());
            trace(plain.@name, plain.@alias.length(), plain.@isDynamic);
            trace(describeType(null).@name, describeType(null).@alias.length());
        }
    }
}
