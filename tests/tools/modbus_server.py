"""A Modbus TCP device for the tests: pymodbus serving known registers on loopback.

Usage: modbus_server.py [PORT]   (0 or nothing: a free port)

Prints "port N" once it listens, then "write KIND ADDRESS VALUE..." for every write a
client makes (KIND h or c). Standard input takes "set KIND ADDRESS VALUE..." to change
values (KIND h, i, c or d). Addresses are the 0-based protocol addresses.
"""

import asyncio
import sys
import threading

from pymodbus.datastore import ModbusServerContext, ModbusSlaveContext, ModbusSparseDataBlock
from pymodbus.server.async_io import ModbusTcpServer

# Holding registers; address 20 is left out, so a request covering it fails.
HOLDING = {
    0: 0xFFFB,            # int16 -5
    1: 65000,             # uint16
    2: [0xFFFE, 0x7960],  # int32 -100000, high word first
    4: [0xB2D0, 0x5E00],  # uint32 3000000000, high word first
    6: [0x41AC, 0x0000],  # float32 21.5, high word first
    8: [0xCCCD, 0x3DCC],  # float32 0.1, low word first
    10: 215,              # 21.5 with scale 0.1
    11: [0] * 9,          # 11..19 free for writes
    21: [7] * 9,          # 21..29
}
INPUT = {0: 1234, 1: [0x41AC, 0x0000]}
COILS = {0: [True, False, False, False]}
DISCRETE = {0: [True, False]}


class LoggingContext(ModbusSlaveContext):
    """Prints each write a client makes."""

    def setValues(self, fc_as_hex, address, values):
        super().setValues(fc_as_hex, address, values)
        kind = self.decode(fc_as_hex)
        shown = " ".join(str(int(v)) for v in values)
        print(f"write {kind} {address} {shown}", flush=True)


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    store = LoggingContext(
        hr=ModbusSparseDataBlock(HOLDING),
        ir=ModbusSparseDataBlock(INPUT),
        co=ModbusSparseDataBlock(COILS),
        di=ModbusSparseDataBlock(DISCRETE),
        zero_mode=True,
    )
    context = ModbusServerContext(slaves=store, single=True)

    async def serve():
        loop = asyncio.get_running_loop()
        server = ModbusTcpServer(context, address=("127.0.0.1", port),
                                 allow_reuse_address=True, loop=loop)
        task = asyncio.create_task(server.serve_forever())
        await server.serving
        bound = server.server.sockets[0].getsockname()[1]
        print(f"port {bound}", flush=True)

        def set_values(words):
            kind, address = words[1], int(words[2])
            values = [int(v) for v in words[3:]]
            store.store[kind].setValues(address, values)

        def read_input():
            for line in sys.stdin:
                words = line.split()
                if len(words) >= 4 and words[0] == "set":
                    loop.call_soon_threadsafe(set_values, words)
            loop.call_soon_threadsafe(task.cancel)

        threading.Thread(target=read_input, daemon=True).start()
        try:
            await task
        except asyncio.CancelledError:
            pass

    asyncio.run(serve())


if __name__ == "__main__":
    main()
