// To String, and + between strings and other values.
print(String(1), String(1.5), String(-0), String(true), String(null), String(undefined));
print("" + 100000000000000000000, "" + 1e21, (0.5).toString());
print(1 + "2", "3" + 4 + 5, 3 + 4 + "5", "5" - 2, "5" * "2", true + 1);
print([1, 2, [3, 4]].toString(), "<" + String([]) + ">", String({}));
